// The floating Support button at the bottom of the main chat and its panel:
// the menu, a chat, the bug report form and the annotation of a screenshot.
import { useCallback, useEffect, useRef, useState } from "react";
import { ImageAnnotator } from "../../conversation/ImageAnnotator";
import { invoke } from "../../shell/host";
import { Icon, type IconName } from "../../shell/icons";
import { ENGINE_HTTP_BASE } from "../request";
import { BugReportForm } from "./BugReportForm";
import {
  ChatGate,
  ComposerError,
  SupportMessageList,
  WaitingFiles,
  useChatAcceptsInput,
  useChatPolling,
} from "./SupportMessages";
import { chatGlyph, isClosed, isPendingClose, unreadBadge } from "./supportModel";
import type { WaitingFile } from "./supportSend";
import { useSupportDraftStore, type WidgetView } from "./supportDraftStore";
import { useSupportStore } from "./supportStore";
import { ATTACHMENT_ACCEPT, releasePreview, useSupportComposer } from "./useSupportComposer";
import "./support.css";

type View = WidgetView;

export const MENU_CHAT_LIMIT = 5;

function openNoki() {
  const url = `${ENGINE_HTTP_BASE}/noki`;
  invoke("open_in_browser", { url }).catch(() => window.open(url, "_blank"));
}

/** True while the pointer is in the button's box widened 40 px left and up, 32 px right. */
function usePointerNear(target: React.RefObject<HTMLElement | null>): boolean {
  const [near, setNear] = useState(false);
  useEffect(() => {
    const onMove = (event: MouseEvent) => {
      const box = target.current?.getBoundingClientRect();
      if (!box) return;
      const inside =
        event.clientX >= box.left - 40 &&
        event.clientX <= box.right + 32 &&
        event.clientY >= box.top - 40 &&
        event.clientY <= box.bottom;
      setNear((was) => (was === inside ? was : inside));
    };
    window.addEventListener("mousemove", onMove);
    return () => window.removeEventListener("mousemove", onMove);
  }, [target]);
  return near;
}

function MenuView({
  onContact,
  onBug,
  onChat,
}: {
  onContact: () => void;
  onBug: () => void;
  onChat: (chatId: string) => void;
}) {
  const chats = useSupportStore((state) => state.chats);
  useEffect(() => {
    void useSupportStore.getState().loadChatsFromServer();
  }, []);
  const open = chats.filter((chat) => !isClosed(chat)).slice(0, MENU_CHAT_LIMIT);
  const item = (icon: IconName, title: string, hint: string, onClick: () => void) => (
    <button type="button" className="support-menu__item" onClick={onClick}>
      <span className="support-menu__icon">
        <Icon name={icon} size={16} />
      </span>
      <span className="support-menu__text">
        <span className="support-menu__title">{title}</span>
        <span className="support-menu__hint">{hint}</span>
      </span>
    </button>
  );
  return (
    <div className="support-menu">
      {item("message-square", "Contact Support", "Chat with our team", onContact)}
      {item("alert-triangle", "Report a Bug", "Send us a screenshot", onBug)}
      {item("book-open", "Open Noki", "The NORB Wiki", openNoki)}
      {open.length > 0 && (
        <>
          <div className="support-menu__divider" />
          <div className="support-menu__heading">Your Chats</div>
          {open.map((chat) => (
            <button
              key={chat.id}
              type="button"
              className="support-menu__chat"
              onClick={() => onChat(chat.id)}
            >
              <Icon name={chatGlyph(chat.type)} size={14} />
              <span className="support-menu__label">{chat.label}</span>
              {isPendingClose(chat) && <span className="support-badge">Pending</span>}
              {chat.unreadUser > 0 && (
                <span className="support-count">{unreadBadge(chat.unreadUser)}</span>
              )}
            </button>
          ))}
        </>
      )}
    </div>
  );
}

function WidgetChat({
  chatId,
  composer,
  onPopOut,
  onClose,
  onAnnotate,
}: {
  chatId: string | null;
  composer: ReturnType<typeof useSupportComposer>;
  onPopOut: () => void;
  onClose: () => void;
  onAnnotate: (id: string) => void;
}) {
  const messages = useChatPolling(chatId);
  const accepts = useChatAcceptsInput(chatId);
  const input = useRef<HTMLInputElement>(null);
  const picker = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const canSend = !composer.sending && (composer.text.trim() !== "" || composer.files.length > 0);
  return (
    <div className="support-chat">
      <header className="support-panel__header">
        <span className="support-dot" />
        <span className="support-panel__title">NORB Support</span>
        {chatId !== null && (
          <button
            type="button"
            className="support-icon-button"
            title="Pop out to main view"
            aria-label="Pop out to main view"
            onClick={onPopOut}
          >
            <Icon name="maximize" size={14} />
          </button>
        )}
        <button type="button" className="support-icon-button" aria-label="Close" onClick={onClose}>
          <Icon name="x" size={14} />
        </button>
      </header>
      <SupportMessageList
        chatId={chatId}
        messages={messages}
        empty="Ask us anything: the team usually answers within minutes."
      />
      <WaitingFiles files={composer.files} onRemove={composer.removeFile} onAnnotate={onAnnotate} />
      <ComposerError error={composer.error} />
      {accepts ? (
        <form
          className="support-input-row"
          onSubmit={(event) => {
            event.preventDefault();
            void composer.send();
          }}
        >
          <button
            type="button"
            className="support-icon-button"
            aria-label="Attach files"
            onClick={() => picker.current?.click()}
          >
            <Icon name="paperclip" size={15} />
          </button>
          <input
            ref={picker}
            type="file"
            multiple
            hidden
            accept={ATTACHMENT_ACCEPT}
            onChange={(event) => {
              if (event.target.files) composer.addFiles(Array.from(event.target.files));
              event.target.value = "";
            }}
          />
          <input
            ref={input}
            className="support-input"
            placeholder="Message support..."
            aria-label="Message support"
            value={composer.text}
            onChange={(event) => composer.setText(event.target.value)}
          />
          <button type="submit" className="support-send" aria-label="Send" disabled={!canSend}>
            <Icon name="arrow-up" size={15} />
          </button>
        </form>
      ) : (
        <ChatGate chatId={chatId} />
      )}
    </div>
  );
}

/** The floating support button and its panel. */
export function SupportWidget() {
  const unread = useSupportStore((state) =>
    state.chats.reduce((sum, chat) => sum + chat.unreadUser, 0),
  );
  // Kept in the support drafts: the widget goes away while a chat shows in the main area.
  const open = useSupportDraftStore((s) => s.widgetOpen);
  const view = useSupportDraftStore((s) => s.widgetView);
  const chatId = useSupportDraftStore((s) => s.widgetChatId);
  const bug = useSupportDraftStore((s) => s.bug);
  const setWidget = useSupportDraftStore((s) => s.setWidget);
  const setOpen = useCallback(
    (next: boolean | ((was: boolean) => boolean)) =>
      setWidget({
        widgetOpen:
          typeof next === "function" ? next(useSupportDraftStore.getState().widgetOpen) : next,
      }),
    [setWidget],
  );
  const setView = useCallback((widgetView: View) => setWidget({ widgetView }), [setWidget]);
  const setChatId = useCallback(
    (widgetChatId: string | null) => setWidget({ widgetChatId }),
    [setWidget],
  );
  const setBug = useSupportDraftStore((s) => s.editBug);
  const [annotating, setAnnotating] = useState<{ id: string; from: "chat" | "bug" } | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const near = usePointerNear(trigger);
  const onChatStarted = useCallback((id: string) => setChatId(id), [setChatId]);
  const composer = useSupportComposer("widget", chatId, onChatStarted);

  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      const target = event.target as Element | null;
      // Menus and dialogs drawn elsewhere (lightbox, annotation) belong to the widget too.
      if (root.current?.contains(target) || target?.closest?.(".support-lightbox, .annotator"))
        return;
      setOpen(false);
    };
    document.addEventListener("mousedown", onPress);
    return () => document.removeEventListener("mousedown", onPress);
  }, [open, setOpen]);

  const openChat = (id: string | null) => {
    setChatId(id);
    setView("chat");
    if (id !== null) {
      void useSupportStore.getState().loadMessagesFromServer(id);
      void useSupportStore.getState().markReadServer(id);
    }
  };

  const closeAndForget = () => {
    composer.reset();
    // A report on its way out is not forgotten: its outcome shows when the widget opens again.
    if (!useSupportDraftStore.getState().bugSending) {
      useSupportDraftStore.getState().resetBug();
      setView("menu");
    }
    setChatId(null);
    setOpen(false);
  };

  const popOut = () => {
    if (chatId === null) return;
    useSupportStore.getState().popOut(chatId);
    composer.stopTyping();
    setOpen(false);
  };

  const annotated: WaitingFile | undefined =
    annotating === null
      ? undefined
      : (annotating.from === "bug" ? bug.files : composer.files).find(
          (f) => f.id === annotating.id,
        );

  return (
    <div className="support-widget" ref={root}>
      {open && (
        <div className="support-panel" role="dialog" aria-label="NORB Support">
          {view === "menu" && (
            <MenuView
              onContact={() => openChat(null)}
              onBug={() => setView("bug")}
              onChat={(id) => openChat(id)}
            />
          )}
          {view === "chat" && (
            <WidgetChat
              chatId={chatId}
              composer={composer}
              onPopOut={popOut}
              onClose={closeAndForget}
              onAnnotate={(id) => {
                setAnnotating({ id, from: "chat" });
                setView("annotate");
              }}
            />
          )}
          {view === "bug" && (
            <BugReportForm
              onClose={closeAndForget}
              onAnnotate={(id) => {
                setAnnotating({ id, from: "bug" });
                setView("annotate");
              }}
              onViewChat={(id) => {
                useSupportDraftStore.getState().resetBug();
                openChat(id);
              }}
            />
          )}
          {view === "annotate" && annotated?.preview !== undefined && annotating !== null && (
            <ImageAnnotator
              src={annotated.preview}
              filename={annotated.file.name}
              onCancel={() => {
                setView(annotating.from);
                setAnnotating(null);
              }}
              onDone={(file) => {
                const named = new File([file], annotated.file.name, { type: "image/png" });
                if (annotating.from === "chat") composer.replaceFile(annotating.id, named);
                else {
                  setBug((form) => ({
                    ...form,
                    files: form.files.map((f) => {
                      if (f.id !== annotating.id) return f;
                      releasePreview(f);
                      return { id: f.id, file: named, preview: URL.createObjectURL(named) };
                    }),
                  }));
                }
                setView(annotating.from);
                setAnnotating(null);
              }}
            />
          )}
        </div>
      )}
      <button
        ref={trigger}
        type="button"
        className={`support-trigger${open || near ? " is-shown" : ""}`}
        // The name holds the badge's count, which the button shows.
        aria-label={unread > 0 ? `Support, ${unreadBadge(unread)} unread` : "Support"}
        title="Support"
        aria-expanded={open}
        onClick={() => setOpen((was) => !was)}
      >
        <Icon name={open ? "x" : "help-circle"} size={18} />
        {unread > 0 && <span className="support-trigger__badge">{unreadBadge(unread)}</span>}
      </button>
    </div>
  );
}
