// The file preview: a text file highlighted by its grammar, or an image, video or audio file
// with its player. Opened by the change summary, the chat's attachments and the message list.
import { Fragment, useEffect, useMemo, useState, type ReactNode } from "react";
import { jsx, jsxs } from "react/jsx-runtime";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import { ExternalLink, PenLine, X } from "lucide-react";
import { ImageAnnotator } from "../../conversation/ImageAnnotator";
import { onOverlayEscape } from "../../conversation/overlayEscape";
import { invoke } from "../../shell/host";
import { PREVIEW_MAX_CHARS } from "../devSummaryStore";
import { grammarFor, highlightTree, HIGHLIGHT_MAX_CHARS } from "./previewText";
import "./summary.css";

export interface PreviewFile {
  filename: string;
  kind: "file" | "image" | "video" | "audio";
  content?: string;
  url?: string;
  previewUrl?: string;
  /** The content was cut before it reached the preview. */
  truncated?: boolean;
  /** What of the file a cut content is, for the note; the preview's own limit when not given. */
  shownPart?: string;
}

interface Props {
  file: PreviewFile | null;
  onClose: () => void;
  /** Given when the opener takes an annotated copy of an image back. */
  onAnnotate?: (file: File) => void;
}

/** The fade and scale out; the view closes when it ends. */
export const PREVIEW_EXIT_MS = 150;

type Loaded = { text: string; truncated: boolean; shownPart?: string } | "loading" | "failed";

/** The text of a file preview: given, or fetched from its address (at most PREVIEW_MAX_CHARS). */
function useFileText(file: PreviewFile): Loaded {
  const fetchUrl = file.kind === "file" && file.content === undefined ? file.url : undefined;
  const [fetched, setFetched] = useState<{ url: string; loaded: Loaded } | null>(null);
  useEffect(() => {
    if (!fetchUrl) return;
    let live = true;
    fetch(fetchUrl)
      .then((response) => (response.ok ? response.text() : Promise.reject(new Error("status"))))
      .then(
        (text) =>
          live &&
          setFetched({
            url: fetchUrl,
            loaded: {
              text: text.slice(0, PREVIEW_MAX_CHARS),
              truncated: text.length > PREVIEW_MAX_CHARS,
            },
          }),
        () => live && setFetched({ url: fetchUrl, loaded: "failed" }),
      );
    return () => {
      live = false;
    };
  }, [fetchUrl]);
  if (file.content !== undefined) {
    return { text: file.content, truncated: file.truncated === true, shownPart: file.shownPart };
  }
  if (!fetchUrl) return { text: "", truncated: false };
  return fetched?.url === fetchUrl ? fetched.loaded : "loading";
}

function TextBody({ filename, loaded }: { filename: string; loaded: Loaded }) {
  const text = typeof loaded === "string" ? "" : loaded.text;
  const tree = useMemo(() => highlightTree(filename, text), [filename, text]);
  if (loaded === "loading") return <div className="file-preview__status">Loading...</div>;
  if (loaded === "failed") return <div className="file-preview__status">[Could not load file]</div>;
  const notes: string[] = [];
  if (loaded.truncated) {
    const part =
      loaded.shownPart ?? `the first ${PREVIEW_MAX_CHARS.toLocaleString("en-US")} characters`;
    notes.push(`Only ${part} are shown.`);
  }
  if (grammarFor(filename) && text.length > HIGHLIGHT_MAX_CHARS)
    notes.push("This file is too long to highlight, so it is shown as plain text.");
  return (
    <>
      {notes.length > 0 && (
        <div className="file-preview__note" role="note">
          {notes.join(" ")}
        </div>
      )}
      <pre className="file-preview__code hljs">
        <code>{tree ? toJsxRuntime(tree, { Fragment, jsx, jsxs }) : text}</code>
      </pre>
    </>
  );
}

/** Keeps the last file on screen for the exit animation after the opener let it go. */
function useLeavingFile(file: PreviewFile | null): { shown: PreviewFile | null; leaving: boolean } {
  const [kept, setKept] = useState<PreviewFile | null>(file);
  if (file !== null && file !== kept) setKept(file);
  useEffect(() => {
    if (file !== null) return;
    const timer = setTimeout(() => setKept(null), PREVIEW_EXIT_MS);
    return () => clearTimeout(timer);
  }, [file]);
  return { shown: file ?? kept, leaving: file === null && kept !== null };
}

/**
 * The preview of `file`, or nothing. Closing hands the file back at once (`onClose`) and plays
 * the exit animation on a copy that no longer takes keys or clicks.
 */
export function FilePreviewModal({ file, onClose, onAnnotate }: Props) {
  const { shown, leaving } = useLeavingFile(file);
  if (!shown) return null;
  return (
    <PreviewCard
      key={shown.url ?? shown.filename}
      file={shown}
      leaving={leaving}
      onClose={onClose}
      onAnnotate={onAnnotate}
    />
  );
}

function PreviewCard({
  file,
  leaving,
  onClose,
  onAnnotate,
}: Omit<Props, "file"> & { file: PreviewFile; leaving: boolean }) {
  const [annotating, setAnnotating] = useState(false);
  const loaded = useFileText(file);
  const close = leaving ? () => undefined : onClose;

  useEffect(() => {
    if (annotating || leaving) return;
    return onOverlayEscape(onClose);
  }, [annotating, leaving, onClose]);

  const source = file.previewUrl ?? file.url;
  if (annotating && source && onAnnotate) {
    return (
      <ImageAnnotator
        src={source}
        filename={file.filename}
        onCancel={() => setAnnotating(false)}
        onDone={(annotated) => {
          onAnnotate(annotated);
          onClose();
        }}
      />
    );
  }

  let body: ReactNode;
  if (file.kind === "image") body = <img src={source} alt={file.filename} />;
  else if (file.kind === "video") body = <video src={source} controls autoPlay />;
  else if (file.kind === "audio") body = <audio src={source} controls autoPlay />;
  else body = <TextBody filename={file.filename} loaded={loaded} />;
  const grammar = file.kind === "file" ? grammarFor(file.filename) : null;

  return (
    <div
      className={`file-preview__backdrop${leaving ? " is-closing" : ""}`}
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) close();
      }}
    >
      <div
        className={`file-preview file-preview--${file.kind}`}
        role={leaving ? undefined : "dialog"}
        aria-modal={leaving ? undefined : true}
        aria-hidden={leaving || undefined}
        aria-label={file.filename}
      >
        <div className="file-preview__head">
          <span className="file-preview__name" title={file.filename}>
            {file.filename}
          </span>
          {grammar && <span className="file-preview__grammar">{grammar.label}</span>}
          <span className="file-preview__actions">
            {file.kind === "image" && source && onAnnotate && (
              <button type="button" className="btn" onClick={() => setAnnotating(true)}>
                <PenLine size={13} aria-hidden="true" /> Annotate
              </button>
            )}
            {file.kind === "image" && file.url && (
              <button
                type="button"
                className="btn"
                title="View full screen in your browser"
                onClick={() => {
                  const url = file.url as string;
                  invoke("open_in_browser", { url }).catch(() => undefined);
                }}
              >
                <ExternalLink size={13} aria-hidden="true" /> Open in Browser
              </button>
            )}
            <button
              type="button"
              className="file-preview__close"
              aria-label="Close"
              onClick={close}
            >
              <X size={15} />
            </button>
          </span>
        </div>
        <div className="file-preview__body">{body}</div>
      </div>
    </div>
  );
}
