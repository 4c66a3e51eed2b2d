// Pieces both support chat views draw: the messages (text is never HTML; only
// "**" pairs become bold), the staff's typing bubble, image lightbox, the files
// waiting to go, and the footer for ended or ending chats.
import { useEffect, useRef, useState } from "react";
import { Icon } from "../../shell/icons";
import { boldRuns, isClosed, isPendingClose, type SupportMessage } from "./supportModel";
import type { WaitingFile } from "./supportSend";
import { useSupportStore } from "./supportStore";

export const MESSAGE_POLL_MS = 4000;
const EMPTY: SupportMessage[] = [];

/** Polls the open chat, reloads the list every third poll, and marks it read as messages come. */
export function useChatPolling(chatId: string | null): SupportMessage[] {
  const messages = useSupportStore((state) =>
    chatId === null ? EMPTY : (state.messagesMap[chatId] ?? EMPTY),
  );
  useEffect(() => {
    if (chatId === null) return;
    let polls = 0;
    const timer = setInterval(() => {
      const store = useSupportStore.getState();
      void store.pollMessages(chatId);
      polls += 1;
      if (polls % 3 === 0) void store.loadChatsFromServer();
    }, MESSAGE_POLL_MS);
    return () => clearInterval(timer);
  }, [chatId]);
  const count = messages.length;
  useEffect(() => {
    if (chatId !== null && count > 0) void useSupportStore.getState().markReadServer(chatId);
  }, [chatId, count]);
  return messages;
}

function MessageText({ text }: { text: string }) {
  return (
    <div className="support-msg__text">
      {boldRuns(text).map((run, index) =>
        run.bold ? <strong key={index}>{run.text}</strong> : <span key={index}>{run.text}</span>,
      )}
    </div>
  );
}

export function TypingBubble() {
  return (
    <div className="support-msg support-msg--team" aria-label="Support is typing">
      <span className="support-avatar">S</span>
      <div className="support-msg__bubble support-typing">
        <span />
        <span />
        <span />
      </div>
    </div>
  );
}

function Message({
  message,
  onImage,
}: {
  message: SupportMessage;
  onImage: (url: string) => void;
}) {
  if (message.type === "system") {
    return <div className="support-msg--system">{message.text}</div>;
  }
  if (message.type === "typing") return <TypingBubble />;
  const own = message.type === "user";
  return (
    <div className={`support-msg ${own ? "support-msg--own" : "support-msg--team"}`}>
      <span className="support-avatar">{own ? "U" : "S"}</span>
      <div className="support-msg__bubble">
        {message.attachments?.map((attachment, index) =>
          attachment.isImage ? (
            <button
              key={index}
              type="button"
              className="support-msg__image"
              title={attachment.name}
              onClick={() => onImage(attachment.url)}
            >
              <img src={attachment.url} alt={attachment.name} />
            </button>
          ) : (
            <a
              key={index}
              className="support-msg__file"
              href={attachment.url}
              target="_blank"
              rel="noreferrer"
            >
              <Icon name="file-text" size={14} />
              <span>{attachment.name}</span>
            </a>
          ),
        )}
        {message.text !== undefined && <MessageText text={message.text} />}
        <span className="support-msg__time">{message.time}</span>
      </div>
    </div>
  );
}

function Lightbox({ url, onClose }: { url: string; onClose: () => void }) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
  return (
    <div
      className="support-lightbox"
      role="dialog"
      aria-label="Image"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <img src={url} alt="" />
      <button
        type="button"
        className="support-lightbox__close"
        aria-label="Close"
        onClick={onClose}
      >
        <Icon name="x" size={18} />
      </button>
    </div>
  );
}

/** The messages of `chatId`, scrolled to the end on every new message or typing change. */
export function SupportMessageList({
  chatId,
  messages,
  empty,
}: {
  chatId: string | null;
  messages: SupportMessage[];
  empty?: string;
}) {
  const typing = useSupportStore((state) =>
    chatId === null ? false : state.supportTyping[chatId] === true,
  );
  const [lightbox, setLightbox] = useState<string | null>(null);
  const end = useRef<HTMLDivElement>(null);
  useEffect(() => {
    end.current?.scrollIntoView?.({ block: "end" });
  }, [messages.length, typing]);
  return (
    <div className="support-messages" data-testid="support-messages">
      {messages.length === 0 && !typing && empty && <p className="support-empty">{empty}</p>}
      {messages.map((message) => (
        <Message key={message.id} message={message} onImage={setLightbox} />
      ))}
      {typing && <TypingBubble />}
      <div ref={end} />
      {lightbox !== null && <Lightbox url={lightbox} onClose={() => setLightbox(null)} />}
    </div>
  );
}

/** Chips of the files waiting to be sent: thumbnails open the annotation, others show a glyph. */
export function WaitingFiles({
  files,
  onRemove,
  onAnnotate,
}: {
  files: WaitingFile[];
  onRemove: (id: string) => void;
  onAnnotate?: (id: string) => void;
}) {
  if (files.length === 0) return null;
  return (
    <ul className="support-files">
      {files.map((waiting) => (
        <li key={waiting.id} className="support-file">
          {waiting.preview ? (
            <button
              type="button"
              className="support-file__thumb"
              title="Annotate"
              onClick={() => onAnnotate?.(waiting.id)}
            >
              <img src={waiting.preview} alt="" />
            </button>
          ) : (
            <Icon name="file-text" size={14} />
          )}
          <span className="support-file__name">{waiting.file.name}</span>
          {waiting.preview && onAnnotate && (
            <button
              type="button"
              className="support-icon-button"
              aria-label={`Annotate ${waiting.file.name}`}
              onClick={() => onAnnotate(waiting.id)}
            >
              <Icon name="pencil" size={12} />
            </button>
          )}
          <button
            type="button"
            className="support-icon-button"
            aria-label={`Remove ${waiting.file.name}`}
            onClick={() => onRemove(waiting.id)}
          >
            <Icon name="x" size={12} />
          </button>
        </li>
      ))}
    </ul>
  );
}

/** The footer of an ended or ending chat; null while the chat is open (the input shows). */
export function ChatGate({ chatId }: { chatId: string | null }) {
  const chat = useSupportStore((state) => state.chats.find((c) => c.id === chatId));
  const [answering, setAnswering] = useState(false);
  if (!chat) return null;
  if (isClosed(chat)) {
    return (
      <div className="support-gate support-gate--ended">
        <Icon name="check" size={14} /> This chat has ended
      </div>
    );
  }
  if (!isPendingClose(chat)) return null;
  const answer = (accepted: boolean) => {
    setAnswering(true);
    void useSupportStore
      .getState()
      .endResponse(chat.id, accepted)
      .finally(() => setAnswering(false));
  };
  return (
    <div className="support-gate">
      <span>Support wants to end this chat</span>
      <div className="support-gate__actions">
        <button
          type="button"
          className="support-button"
          disabled={answering}
          onClick={() => answer(false)}
        >
          Deny
        </button>
        <button
          type="button"
          className="support-button support-button--primary"
          disabled={answering}
          onClick={() => answer(true)}
        >
          Accept
        </button>
      </div>
    </div>
  );
}

/** Whether the chat is open for input (no chat yet counts as open). */
export function useChatAcceptsInput(chatId: string | null): boolean {
  return useSupportStore((state) => {
    const chat = state.chats.find((c) => c.id === chatId);
    return !chat || (!isClosed(chat) && !isPendingClose(chat));
  });
}

export function ComposerError({ error }: { error: string | null }) {
  if (error === null) return null;
  return (
    <p className="support-error" role="alert">
      {error}
    </p>
  );
}
