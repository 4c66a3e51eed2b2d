// A support chat popped out into the main area: the messages, the waiting
// files and a growing text area (Enter sends, Shift+Enter breaks the line).
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { ImageAnnotator } from "../../conversation/ImageAnnotator";
import { Icon } from "../../shell/icons";
import {
  ChatGate,
  ComposerError,
  SupportMessageList,
  WaitingFiles,
  useChatAcceptsInput,
  useChatPolling,
} from "./SupportMessages";
import { useSupportStore } from "./supportStore";
import { ATTACHMENT_ACCEPT, useSupportComposer } from "./useSupportComposer";
import "./support.css";

export const TEXTAREA_MAX_PX = 160;

function PopoutChat({ chatId }: { chatId: string }) {
  const messages = useChatPolling(chatId);
  const accepts = useChatAcceptsInput(chatId);
  const composer = useSupportComposer(
    `panel:${chatId}`,
    chatId,
    useCallback(() => undefined, []),
  );
  const [annotating, setAnnotating] = useState<string | null>(null);
  const area = useRef<HTMLTextAreaElement>(null);
  const picker = useRef<HTMLInputElement>(null);

  useEffect(() => {
    void useSupportStore.getState().loadMessagesFromServer(chatId);
    void useSupportStore.getState().markReadServer(chatId);
  }, [chatId]);

  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(el.scrollHeight, TEXTAREA_MAX_PX)}px`;
  }, [composer.text]);

  const annotated = composer.files.find((f) => f.id === annotating);
  if (annotated?.preview) {
    return (
      <ImageAnnotator
        src={annotated.preview}
        filename={annotated.file.name}
        onCancel={() => setAnnotating(null)}
        onDone={(file) => {
          composer.replaceFile(
            annotated.id,
            new File([file], annotated.file.name, { type: "image/png" }),
          );
          setAnnotating(null);
        }}
      />
    );
  }

  const canSend = !composer.sending && (composer.text.trim() !== "" || composer.files.length > 0);
  return (
    <>
      <SupportMessageList chatId={chatId} messages={messages} />
      <div className="support-popout__footer">
        <WaitingFiles
          files={composer.files}
          onRemove={composer.removeFile}
          onAnnotate={setAnnotating}
        />
        <ComposerError error={composer.error} />
        {accepts ? (
          <>
            <div className="support-popout__input">
              <button
                type="button"
                className="support-icon-button"
                aria-label="Attach files"
                onClick={() => picker.current?.click()}
              >
                <Icon name="paperclip" size={16} />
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
              <textarea
                ref={area}
                rows={1}
                className="support-popout__text"
                placeholder="Message support..."
                aria-label="Message support"
                value={composer.text}
                onChange={(event) => composer.setText(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
                    event.preventDefault();
                    void composer.send();
                  }
                }}
              />
              <button
                type="button"
                className="support-send"
                aria-label="Send"
                disabled={!canSend}
                onClick={() => void composer.send()}
              >
                <Icon name="arrow-up" size={16} />
              </button>
            </div>
            <p className="support-popout__hint">
              Press <kbd>Enter</kbd> to send · <kbd>Shift+Enter</kbd> for newline
            </p>
          </>
        ) : (
          <ChatGate chatId={chatId} />
        )}
      </div>
    </>
  );
}

/** Fades in over two animation frames and out over 200 ms. */
export function SupportPopout() {
  const chatId = useSupportStore((state) => (state.poppedOut ? state.activeChatId : null));
  const [shown, setShown] = useState<string | null>(chatId);
  const [visibleFor, setVisibleFor] = useState<string | null>(null);
  // A newly popped-out chat replaces the shown one at once; a closed one stays for its fade.
  if (chatId !== null && chatId !== shown) setShown(chatId);

  useEffect(() => {
    if (chatId !== null) {
      let second = 0;
      const first = requestAnimationFrame(() => {
        second = requestAnimationFrame(() => setVisibleFor(chatId));
      });
      return () => {
        cancelAnimationFrame(first);
        cancelAnimationFrame(second);
      };
    }
    const timer = setTimeout(() => {
      setShown(null);
      setVisibleFor(null);
    }, 200);
    return () => clearTimeout(timer);
  }, [chatId]);

  if (shown === null) return null;
  return (
    <section
      className={`support-popout${chatId !== null && visibleFor === chatId ? " is-visible" : ""}`}
      aria-label="Support chat"
    >
      <PopoutChat key={shown} chatId={shown} />
    </section>
  );
}
