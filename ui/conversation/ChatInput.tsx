// The main chat's composer: text, attachments, reply-suggestion completion,
// history, stash slots, stop of a running reply and the find bar.
import { Paperclip, PenLine, Send, Square, X } from "lucide-react";
import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ClipboardEvent,
  type DragEvent,
  type KeyboardEvent,
} from "react";
import { useProjectStore } from "../platform/projectStore";
import { useDevStore } from "../workspace/devStore";
import { useCanvasStore } from "../workspace/canvasStore";
import { OpenCanvasTab } from "../workspace/canvas/OpenCanvasTab";
import { MainContextMeter } from "../workspace/ContextMeter";
import { CHAT_INPUT_ID, focusChatInput, isTextFieldFocused } from "./chatInputFocus";
import "./ChatInput.css";
import {
  caretOnFirstLine,
  caretOnLastLine,
  EXPANDED_ABOVE_PX,
  MAX_INPUT_HEIGHT_PX,
  placeholderFor,
} from "./composerLogic";
import { useComposerStore, type ComposerAttachment } from "./composerStore";
import { useConversationStore } from "./conversationStore";
import { closeFindBar } from "./findActions";
import { FindBar } from "./FindBar";
import { useFindStore } from "./findStore";
import { HintLine } from "./HintLine";
import { ImageAnnotator } from "./ImageAnnotator";
import { StashPanel } from "./StashPanel";

function AttachmentChip({
  attachment,
  onRemove,
  onAnnotate,
}: {
  attachment: ComposerAttachment;
  onRemove: () => void;
  onAnnotate?: () => void;
}) {
  const isVideo = attachment.media_type.startsWith("video/");
  return (
    <li className="chat-attachment">
      {attachment.preview !== undefined && !isVideo && (
        <img className="chat-attachment__preview" src={attachment.preview} alt="" />
      )}
      {attachment.preview !== undefined && isVideo && (
        <video className="chat-attachment__preview" src={attachment.preview} muted />
      )}
      <span className="chat-attachment__name" title={attachment.filename}>
        {attachment.filename}
      </span>
      {onAnnotate && (
        <button
          type="button"
          className="chat-icon-button"
          aria-label={`Annotate ${attachment.filename}`}
          onClick={onAnnotate}
        >
          <PenLine size={14} aria-hidden="true" />
        </button>
      )}
      <button
        type="button"
        className="chat-icon-button"
        aria-label={`Remove ${attachment.filename}`}
        onClick={onRemove}
      >
        <X size={14} aria-hidden="true" />
      </button>
    </li>
  );
}

export function ChatInput() {
  const selectedProjectId = useProjectStore((s) => s.selectedProjectId);
  const inputDisabled = useConversationStore((s) => s.inputDisabled);
  const streaming = useConversationStore((s) => s.streamingMessageId !== null);
  const devAgentRunning = useDevStore((s) => s.devAgentRunning);
  const text = useComposerStore((s) => s.text);
  const attachments = useComposerStore((s) => s.attachments);
  const uploading = useComposerStore((s) => s.uploading);
  const expanded = useComposerStore((s) => s.expanded);
  const notice = useComposerStore((s) => s.notice);
  const stashOpen = useComposerStore((s) => s.stashOpen);
  const ghost = useComposerStore((s) => s.ghost);
  const accepting = useComposerStore((s) => s.accepting);
  const findOpen = useFindStore((s) => s.open && s.scope === "main");
  const composer = useComposerStore.getState;

  const inputRef = useRef<HTMLTextAreaElement | null>(null);
  const fileRef = useRef<HTMLInputElement | null>(null);
  const slotRefs = useRef<Array<HTMLButtonElement | null>>([]);
  const [dragging, setDragging] = useState(false);
  const [annotating, setAnnotating] = useState<number | null>(null);

  // The composer is rebuilt from the drafts whenever the project changes; a search of the
  // previous project's chat no longer applies.
  useEffect(() => {
    useComposerStore.getState().loadProject(selectedProjectId);
    closeFindBar();
  }, [selectedProjectId]);

  // Grows with its text up to the cap; past the threshold the expanded layout takes over.
  useLayoutEffect(() => {
    const field = inputRef.current;
    if (field === null) return;
    field.style.height = "auto";
    const height = field.scrollHeight;
    // The height set includes the borders, which the scroll height leaves out.
    const borders = field.offsetHeight - field.clientHeight;
    field.style.height = `${Math.min(height + borders, MAX_INPUT_HEIGHT_PX)}px`;
    if (height > EXPANDED_ABOVE_PX && !useComposerStore.getState().expanded) {
      useComposerStore.getState().setExpanded(true);
    }
  }, [text]);

  // Window-wide keys: "/" to focus, Ctrl+F find, Ctrl+S stash, Escape to stop or collapse.
  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      // Overlays see keys first and mark what they took; Escape that closed one stops nothing.
      if (event.defaultPrevented) return;
      const ctrl = event.ctrlKey || event.metaKey;
      // The canvas covers the chat: its focus key and stash belong to the hidden input.
      const covered = useCanvasStore.getState().isOpen;
      if (covered && (event.key === "/" || (ctrl && event.key.toLowerCase() === "s"))) return;
      if (event.key === "/" && !ctrl && !event.altKey && !isTextFieldFocused()) {
        event.preventDefault();
        focusChatInput();
      } else if (ctrl && !event.shiftKey && event.key.toLowerCase() === "f") {
        event.preventDefault();
        useFindStore.getState().openFind("main");
      } else if (ctrl && !event.shiftKey && event.key.toLowerCase() === "s") {
        event.preventDefault();
        useComposerStore.getState().toggleStash();
      } else if (event.key === "Escape") {
        const chat = useConversationStore.getState();
        if (chat.streamingMessageId !== null && !chat.inputDisabled) {
          event.preventDefault();
          useComposerStore.getState().stop();
          focusChatInput();
        } else if (!useFindStore.getState().open && useComposerStore.getState().expanded) {
          event.preventDefault();
          useComposerStore.getState().setExpanded(false);
        }
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const canAttach = selectedProjectId !== null && !inputDisabled && !streaming;
  const showGhost = ghost !== null && ghost !== "" && !inputDisabled && !streaming && !expanded;
  const placeholder = placeholderFor(inputDisabled, devAgentRunning);

  const send = () => {
    composer().send();
    inputRef.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    const field = event.currentTarget;
    const caret = field.selectionStart;
    if (event.key === "Enter" && !event.shiftKey && !event.altKey) {
      const ctrl = event.ctrlKey || event.metaKey;
      if (expanded && !ctrl) return;
      event.preventDefault();
      send();
      return;
    }
    if (event.key === "Tab" && !event.shiftKey && showGhost) {
      event.preventDefault();
      composer().acceptSuggestion();
      return;
    }
    if (event.key === "ArrowUp" && caretOnFirstLine(field.value, caret)) {
      if (stashOpen) {
        event.preventDefault();
        slotRefs.current[2]?.focus();
      } else if (composer().historyBack()) {
        event.preventDefault();
      }
      return;
    }
    if (event.key === "ArrowDown" && caretOnLastLine(field.value, field.selectionEnd)) {
      if (stashOpen) {
        event.preventDefault();
        slotRefs.current[0]?.focus();
      } else if (composer().historyForward()) {
        event.preventDefault();
      }
    }
  };

  const onPaste = (event: ClipboardEvent<HTMLTextAreaElement>) => {
    const files = Array.from(event.clipboardData.files);
    if (files.length === 0) return;
    event.preventDefault();
    const plain = event.clipboardData.getData("text/plain");
    if (plain !== "") composer().setText(composer().text + plain);
    if (canAttach) void composer().addFiles(files);
  };

  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    setDragging(false);
    const files = Array.from(event.dataTransfer.files);
    if (files.length === 0) return;
    event.preventDefault();
    if (canAttach) void composer().addFiles(files);
  };

  const annotated = annotating === null ? undefined : attachments[annotating];

  return (
    <div
      className={`chat-input${expanded ? " chat-input--expanded" : ""}${dragging ? " chat-input--dragging" : ""}`}
      data-testid="chat-input"
      onDragOver={(event) => {
        if (Array.from(event.dataTransfer.types).includes("Files")) {
          event.preventDefault();
          setDragging(true);
        }
      }}
      onDragLeave={() => setDragging(false)}
      onDrop={onDrop}
    >
      <OpenCanvasTab />
      {findOpen && <FindBar />}
      {stashOpen && <StashPanel inputRef={inputRef} slotRefs={slotRefs} />}
      {attachments.length > 0 && (
        <ul className="chat-attachments" aria-label="Attachments">
          {attachments.map((attachment, index) => (
            <AttachmentChip
              key={`${attachment.path}-${index}`}
              attachment={attachment}
              onRemove={() => {
                composer().removeAttachment(index);
                inputRef.current?.focus();
              }}
              onAnnotate={
                attachment.kind === "image" && attachment.preview !== undefined
                  ? () => setAnnotating(index)
                  : undefined
              }
            />
          ))}
        </ul>
      )}
      {notice !== null && (
        <div className="chat-input__notice" role="alert">
          {notice}
        </div>
      )}
      <div className="chat-input__row">
        <button
          type="button"
          className="chat-icon-button"
          aria-label="Attach files"
          disabled={!canAttach || uploading}
          onClick={() => fileRef.current?.click()}
        >
          <Paperclip size={16} aria-hidden="true" />
        </button>
        <input
          ref={fileRef}
          type="file"
          multiple
          hidden
          tabIndex={-1}
          aria-hidden="true"
          onChange={(event) => {
            const files = Array.from(event.currentTarget.files ?? []);
            event.currentTarget.value = "";
            if (files.length > 0) void composer().addFiles(files);
            inputRef.current?.focus();
          }}
        />
        <div className="chat-input__field">
          {showGhost && (
            <div className="chat-input__ghost" aria-hidden="true">
              <span className="chat-input__ghost-typed">{text}</span>
              <span className={`chat-input__ghost-rest${accepting ? " is-accepting" : ""}`}>
                {ghost}
              </span>
            </div>
          )}
          <textarea
            id={CHAT_INPUT_ID}
            ref={inputRef}
            className="chat-input__text"
            rows={1}
            value={text}
            // The ghost text takes the placeholder's place: drawn together, neither can be read.
            placeholder={showGhost ? undefined : placeholder}
            aria-label="Message"
            aria-describedby={showGhost ? "chat-input-suggestion" : undefined}
            readOnly={inputDisabled}
            aria-disabled={inputDisabled}
            onChange={(event) => composer().setText(event.currentTarget.value)}
            onKeyDown={onKeyDown}
            onPaste={onPaste}
          />
          {showGhost && (
            <span id="chat-input-suggestion" className="visually-hidden">
              Suggested reply: {text}
              {ghost}. Press Tab to accept.
            </span>
          )}
        </div>
        {streaming ? (
          <button
            type="button"
            className="chat-send chat-send--stop"
            aria-label="Stop the reply"
            disabled={inputDisabled}
            onClick={() => {
              composer().stop();
              inputRef.current?.focus();
            }}
          >
            <Square size={14} aria-hidden="true" />
          </button>
        ) : (
          <button
            type="button"
            className="chat-send"
            aria-label="Send message"
            disabled={
              inputDisabled ||
              selectedProjectId === null ||
              (text.trim() === "" && attachments.length === 0)
            }
            onClick={send}
          >
            <Send size={14} aria-hidden="true" />
          </button>
        )}
      </div>
      <HintLine />
      <MainContextMeter />
      {annotated !== undefined && annotated.preview !== undefined && (
        <ImageAnnotator
          src={annotated.preview}
          filename={annotated.filename}
          onCancel={() => {
            setAnnotating(null);
            focusChatInput();
          }}
          onDone={(file) => {
            const index = annotating;
            setAnnotating(null);
            focusChatInput();
            if (index !== null) void composer().annotateAttachment(index, file);
          }}
        />
      )}
    </div>
  );
}
