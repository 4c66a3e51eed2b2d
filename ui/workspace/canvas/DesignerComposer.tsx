// The design chat's composer: a rich text field with tag pills, attachment tiles,
// the reply suggestion, history, maximise and send / stop.
import { Maximize2, Minimize2, Paperclip, Plus, Send, Square, X } from "lucide-react";
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from "react";
import { MAX_ATTACHMENTS } from "../../conversation/composerLogic";
import { useDesignerConversationStore } from "../../conversation/designerConversationStore";
import { uploadUrl } from "../../conversation/paths";
import { usePreviewStore } from "../../conversation/previewStore";
import { useCanvasStore } from "../canvasStore";
import { namesInText } from "./canvasLogic";
import { buildEditor, caretAtEdge, encodeEditor, insertPills } from "./composerEditor";
import { useDesignerComposerStore, type DesignerAttachment } from "./designerComposerStore";

const composer = () => useDesignerComposerStore.getState();

function Tile({ attachment, index }: { attachment: DesignerAttachment; index: number }) {
  const projectId = useDesignerComposerStore((s) => s.projectId);
  const open = () => {
    if (projectId === null) return;
    const url = attachment.preview ?? uploadUrl(projectId, attachment.path);
    const kind = attachment.kind === "image" ? "image" : "file";
    usePreviewStore.getState().open({ filename: attachment.filename, url, kind });
  };
  return (
    <li className="design-tile">
      <button
        type="button"
        className="design-tile__open"
        title={attachment.filename}
        onClick={open}
      >
        {attachment.preview ? (
          <img src={attachment.preview} alt={attachment.filename} />
        ) : (
          <span className="design-tile__name">{attachment.filename}</span>
        )}
      </button>
      <button
        type="button"
        className="design-tile__remove"
        aria-label={`Remove ${attachment.filename}`}
        onClick={() => composer().removeAttachment(index)}
      >
        ×
      </button>
    </li>
  );
}

/** `floating`: drawn as the maximised editor over the canvas (also while it shrinks back). */
export function DesignerComposer({ floating = false }: { floating?: boolean }) {
  const revision = useDesignerComposerStore((s) => s.revision);
  const text = useDesignerComposerStore((s) => s.text);
  const attachments = useDesignerComposerStore((s) => s.attachments);
  const notice = useDesignerComposerStore((s) => s.notice);
  const maximized = useDesignerComposerStore((s) => s.maximized);
  const sendLock = useDesignerComposerStore((s) => s.sendLock);
  const sending = useDesignerComposerStore((s) => s.sending);
  const streaming = useDesignerConversationStore((s) => s.streamingMessageId !== null);
  const inputDisabled = useDesignerConversationStore((s) => s.inputDisabled);
  const suggestion = useDesignerConversationStore((s) => s.replySuggestion);
  const pendingInserts = useCanvasStore((s) => s.pendingInserts);
  const fieldRef = useRef<HTMLDivElement>(null);
  const fileRef = useRef<HTMLInputElement>(null);
  const caretRef = useRef<Range | null>(null);
  const [dragging, setDragging] = useState(false);
  const answering = streaming || inputDisabled || sendLock || sending;

  // Text set from outside the field (drafts, history, a take-back) rebuilds it.
  useLayoutEffect(() => {
    const field = fieldRef.current;
    if (!field) return;
    buildEditor(field, composer().text, useCanvasStore.getState().linkedTags);
    // revision is the trigger; the text is read fresh
  }, [revision]);

  const changed = () => {
    const field = fieldRef.current;
    if (!field) return;
    const encoded = encodeEditor(field);
    // A pill removed by editing unlinks its tag.
    const present = new Set(namesInText(encoded));
    const canvas = useCanvasStore.getState();
    for (const tag of canvas.linkedTags) {
      if (!present.has(tag.name) && !canvas.pendingInserts.includes(tag))
        canvas.unlinkTag(tag.name);
    }
    composer().editorChanged(encoded);
  };

  // Tags picked on the preview come in as pills at the caret.
  useEffect(() => {
    const field = fieldRef.current;
    if (!field || pendingInserts.length === 0) return;
    const tags = useCanvasStore.getState().takeInserts();
    insertPills(field, tags, caretRef.current);
    changed();
    // changed reads refs only
  }, [pendingInserts]);

  const rememberCaret = () => {
    const selection = document.getSelection();
    const field = fieldRef.current;
    if (selection && selection.rangeCount > 0 && field?.contains(selection.anchorNode)) {
      caretRef.current = selection.getRangeAt(0).cloneRange();
    }
  };

  const send = () => {
    void composer().send();
    fieldRef.current?.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const field = event.currentTarget;
    if (event.key === "Enter") {
      const ctrl = event.ctrlKey || event.metaKey;
      if (event.shiftKey || (maximized && !ctrl)) {
        event.preventDefault();
        document.execCommand("insertLineBreak");
        changed();
        return;
      }
      event.preventDefault();
      send();
      return;
    }
    if (event.key === "Tab" && !event.shiftKey && ghost !== null) {
      event.preventDefault();
      composer().setText(ghost);
      return;
    }
    if (event.key === "ArrowUp" && caretAtEdge(field, "start") && composer().historyBack()) {
      event.preventDefault();
    } else if (
      event.key === "ArrowDown" &&
      caretAtEdge(field, "end") &&
      composer().historyForward()
    ) {
      event.preventDefault();
    }
  };

  const onClick = (event: React.MouseEvent) => {
    const target = event.target as HTMLElement;
    const pill = target.closest<HTMLElement>(".design-pill");
    if (!pill) return;
    const name = pill.dataset.tag ?? "";
    if (target.closest(".design-pill__unlink")) {
      pill.remove();
      useCanvasStore.getState().unlinkTag(name);
      changed();
    } else {
      useCanvasStore.getState().boostTag(name);
    }
  };

  const ghost =
    text.trim() === "" && !answering && !maximized && suggestion !== null && suggestion !== ""
      ? suggestion
      : null;
  const atLimit = attachments.length >= MAX_ATTACHMENTS;

  return (
    <div
      className={`design-composer${floating ? " is-maximized" : ""}${dragging ? " is-dragging" : ""}`}
      onDragOver={(e) => {
        if (e.dataTransfer.types.includes("Files")) {
          e.preventDefault();
          setDragging(true);
        }
      }}
      onDragLeave={() => setDragging(false)}
      onDrop={(e) => {
        setDragging(false);
        const files = Array.from(e.dataTransfer.files);
        if (files.length === 0) return;
        e.preventDefault();
        void composer().addFiles(files);
      }}
    >
      {attachments.length > 0 && (
        <ul className="design-tiles" aria-label="Attachments">
          {attachments.map((a, i) => (
            <Tile key={`${a.path}-${i}`} attachment={a} index={i} />
          ))}
          <li>
            <button
              type="button"
              className="design-tile design-tile--add"
              aria-label={
                atLimit
                  ? `Attachment limit reached (${attachments.length} of ${MAX_ATTACHMENTS})`
                  : "Add attachment"
              }
              title={atLimit ? `Maximum ${MAX_ATTACHMENTS} attachments` : "Add attachment"}
              disabled={atLimit}
              onClick={() => fileRef.current?.click()}
            >
              {atLimit ? `${attachments.length}/${MAX_ATTACHMENTS}` : <Plus size={16} />}
            </button>
          </li>
        </ul>
      )}
      <div className="design-field-wrap">
        <div
          ref={fieldRef}
          className="design-field"
          contentEditable
          suppressContentEditableWarning
          role="textbox"
          aria-multiline="true"
          aria-label="Message the designer"
          data-testid="design-composer-field"
          onInput={changed}
          onKeyDown={onKeyDown}
          onKeyUp={rememberCaret}
          onMouseUp={rememberCaret}
          onBlur={rememberCaret}
          onClick={onClick}
          onPaste={(event) => {
            event.preventDefault();
            const plain = event.clipboardData.getData("text/plain");
            if (plain !== "") document.execCommand("insertText", false, plain);
            const files = Array.from(event.clipboardData.files);
            if (files.length > 0) void composer().addFiles(files);
            changed();
          }}
        />
        {text === "" && (
          <div className="design-field-placeholder" aria-hidden="true">
            {ghost !== null ? (
              <>
                <span className="design-ghost">{ghost}</span>
                <kbd className="design-ghost-key">Tab</kbd>
              </>
            ) : answering ? (
              "Waiting for the designer..."
            ) : (
              "Describe a change, or pick elements on the preview..."
            )}
          </div>
        )}
      </div>
      {notice && (
        <div className="design-notice" role="status">
          {notice}
        </div>
      )}
      <div className="design-composer__bar">
        <button
          type="button"
          className="chat-icon-button"
          aria-label="Attach files"
          title="Attach files"
          disabled={atLimit}
          onClick={() => fileRef.current?.click()}
        >
          <Paperclip size={15} />
        </button>
        <button
          type="button"
          className="chat-icon-button"
          aria-label={maximized ? "Minimize (Esc)" : "Maximize"}
          title={maximized ? "Minimize (Esc)" : "Maximize"}
          onClick={() => composer().setMaximized(!maximized)}
        >
          {maximized ? <Minimize2 size={15} /> : <Maximize2 size={15} />}
        </button>
        <span className="design-composer__spacer" />
        {answering ? (
          <button
            type="button"
            className="design-send is-stop"
            aria-label="Stop the designer"
            title="Stop (Esc)"
            onClick={() => composer().stop()}
          >
            <Square size={13} />
          </button>
        ) : (
          <button
            type="button"
            className="design-send"
            aria-label="Send to the designer"
            title={maximized ? "Send (Ctrl+Enter)" : "Send (Enter)"}
            onClick={send}
          >
            <Send size={14} />
          </button>
        )}
      </div>
      <input
        ref={fileRef}
        type="file"
        multiple
        hidden
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          e.target.value = "";
          if (files.length > 0) void composer().addFiles(files);
        }}
      />
      {maximized && (
        <button
          type="button"
          className="design-composer__restore"
          aria-label="Restore the composer"
          onClick={() => composer().setMaximized(false)}
        >
          <X size={14} />
        </button>
      )}
    </div>
  );
}
