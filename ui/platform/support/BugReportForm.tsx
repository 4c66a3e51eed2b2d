// "Report a Bug": a title, a description and screenshots (chosen, dropped or
// pasted), sent as a "bug" chat. It says plainly what did not go out.
import { useRef, useState } from "react";
import { Icon } from "../../shell/icons";
import { ComposerError, WaitingFiles } from "./SupportMessages";
import { useSupportDraftStore } from "./supportDraftStore";
import { ATTACHMENT_ACCEPT, acceptFiles, releasePreview } from "./useSupportComposer";

/** The form is kept in the support drafts: a report goes on sending while the widget is closed. */
export function BugReportForm({
  onClose,
  onAnnotate,
  onViewChat,
}: {
  onClose: () => void;
  onAnnotate: (id: string) => void;
  onViewChat: (chatId: string) => void;
}) {
  const form = useSupportDraftStore((s) => s.bug);
  const sending = useSupportDraftStore((s) => s.bugSending);
  const error = useSupportDraftStore((s) => s.bugError);
  const outcome = useSupportDraftStore((s) => s.bugOutcome);
  const onChange = useSupportDraftStore.getState().editBug;
  const [dragging, setDragging] = useState(false);
  const picker = useRef<HTMLInputElement>(null);

  const add = (files: Iterable<File>) => {
    const { accepted, error: refused } = acceptFiles(files);
    onChange((f) => ({ ...f, files: [...f.files, ...accepted] }));
    useSupportDraftStore.getState().setBugError(refused);
  };

  const submit = () => useSupportDraftStore.getState().submitBug();

  const header = (
    <header className="support-panel__header">
      <Icon name="alert-triangle" size={14} className="support-bug-glyph" />
      <span className="support-panel__title">Report a Bug</span>
      <button type="button" className="support-icon-button" aria-label="Close" onClick={onClose}>
        <Icon name="x" size={14} />
      </button>
    </header>
  );

  if (outcome !== null) {
    return (
      <div className="support-bug">
        {header}
        <div className="support-reported">
          <span className="support-reported__check">
            <Icon name="check" size={20} />
          </span>
          <strong>Bug reported</strong>
          <p>We'll look into this and get back to you.</p>
          {outcome.missing.length > 0 && (
            <p className="support-error" role="alert">
              {outcome.missing.length === 1 ? "This file" : "These files"} could not be uploaded and
              were left out: {outcome.missing.join(", ")}.
            </p>
          )}
          <button
            type="button"
            className="support-button support-button--primary"
            onClick={() => onViewChat(outcome.chatId)}
          >
            <Icon name="message-square" size={14} /> View Chat
          </button>
        </div>
      </div>
    );
  }

  return (
    <form
      className="support-bug"
      onSubmit={(event) => {
        event.preventDefault();
        void submit();
      }}
      onPaste={(event) => {
        const files = Array.from(event.clipboardData.files);
        if (files.length === 0) return;
        event.preventDefault();
        add(files);
      }}
    >
      {header}
      <div className="support-bug__body">
        <label className="support-field">
          <span>Title</span>
          <input
            value={form.title}
            placeholder="Brief summary of the issue"
            onChange={(event) => onChange((f) => ({ ...f, title: event.target.value }))}
          />
        </label>
        <label className="support-field">
          <span>Description</span>
          <textarea
            rows={3}
            value={form.description}
            placeholder="What happened? What did you expect?"
            onChange={(event) => onChange((f) => ({ ...f, description: event.target.value }))}
          />
        </label>
        <div className="support-field">
          <span>Attachments</span>
          <div
            role="button"
            tabIndex={0}
            className={`support-drop${dragging ? " is-dragging" : ""}`}
            onClick={() => picker.current?.click()}
            onKeyDown={(event) => {
              if (event.key === "Enter") picker.current?.click();
            }}
            onDragOver={(event) => {
              event.preventDefault();
              setDragging(true);
            }}
            onDragLeave={() => setDragging(false)}
            onDrop={(event) => {
              event.preventDefault();
              setDragging(false);
              add(Array.from(event.dataTransfer.files));
            }}
          >
            <Icon name="upload-cloud" size={16} />
            <span>
              Drop, paste, or <span className="support-link">browse</span>
            </span>
          </div>
          <input
            ref={picker}
            type="file"
            multiple
            hidden
            accept={ATTACHMENT_ACCEPT}
            onChange={(event) => {
              if (event.target.files) add(Array.from(event.target.files));
              event.target.value = "";
            }}
          />
          <WaitingFiles
            files={form.files}
            onAnnotate={onAnnotate}
            onRemove={(id) =>
              onChange((f) => {
                const gone = f.files.find((w) => w.id === id);
                if (gone) releasePreview(gone);
                return { ...f, files: f.files.filter((w) => w.id !== id) };
              })
            }
          />
        </div>
        <ComposerError error={error} />
        <button
          type="submit"
          className="support-button support-button--primary support-bug__submit"
          disabled={sending || form.title.trim() === ""}
        >
          {sending ? (
            <>
              <span className="support-spinner" /> Sending...
            </>
          ) : (
            "Submit Report"
          )}
        </button>
      </div>
    </form>
  );
}
