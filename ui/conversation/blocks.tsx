// Renderers of the smaller block kinds of a message.
import { useEffect, useState } from "react";
import { BookOpen, FileText, Play, RotateCcw } from "lucide-react";
import type {
  DiffBlock,
  ImageGenRecord,
  MediaBlock,
  NorbWikiBlock,
  PlannerErrorBlock,
  StepSummaryBlock,
} from "./messageModel";
import { sendCancelImage, sendRetryPlanning } from "../engine/engineLink";
import { useProjectStore } from "../platform/projectStore";
import { Markdown } from "./Markdown";
import { baseNameOf, isAudioPath, isVideoPath, uploadUrl } from "./paths";
import { usePreviewStore, type PreviewTarget } from "./previewStore";
import { stepSummaryTexts } from "./rows";
import { HunkLines } from "./ToolCard";
import { hunksOf } from "./toolCard";
import { cancelDeadline, secondsLeft } from "./imageGen";

export function StepSummaryBanner({ block }: { block: StepSummaryBlock }) {
  const { title, subtitle } = stepSummaryTexts(block);
  return (
    <div className="step-summary" role="note">
      <div className="step-summary-title">{title}</div>
      {subtitle && <div className="step-summary-sub">{subtitle}</div>}
    </div>
  );
}

export function DiffView({ block }: { block: DiffBlock }) {
  return (
    <div className="diff-block">
      <div className="diff-head">
        <FileText size={14} aria-hidden="true" />
        <span className="diff-file">{block.filename}</span>
        {!block.loading && (block.added ?? 0) > 0 && (
          <span className="diff-added">+{block.added}</span>
        )}
        {!block.loading && (block.removed ?? 0) > 0 && (
          <span className="diff-removed">-{block.removed}</span>
        )}
      </div>
      {block.loading ? (
        <div className="skeleton-line" aria-label="Loading diff" />
      ) : (
        <HunkLines hunks={hunksOf(block.hunks)} />
      )}
    </div>
  );
}

export function PlannerErrorView({ block }: { block: PlannerErrorBlock }) {
  const projectId = useProjectStore((s) => s.selectedProjectId);
  return (
    <div className="planner-error" role="alert">
      <div className="planner-error-text">{block.error}</div>
      <button
        type="button"
        className="btn"
        disabled={!projectId}
        onClick={() => projectId && sendRetryPlanning(projectId)}
      >
        <RotateCcw size={14} aria-hidden="true" /> Retry
      </button>
    </div>
  );
}

export function WikiCard({ block }: { block: NorbWikiBlock }) {
  const [collapsed, setCollapsed] = useState(false);
  return (
    <div className={`wiki-card${block.found === false ? " not-found" : ""}`}>
      <button
        type="button"
        className="wiki-card-head"
        aria-expanded={!collapsed}
        onClick={() => setCollapsed((c) => !c)}
      >
        <BookOpen size={14} aria-hidden="true" />
        <span className="wiki-card-label">NORB Wiki</span>
        {block.title && <span className="wiki-card-title">{block.title}</span>}
      </button>
      {!collapsed && block.content && (
        <div className="wiki-card-body">
          <Markdown text={block.content} />
        </div>
      )}
    </div>
  );
}

export function ImageGenCard({ gen }: { gen: ImageGenRecord }) {
  const projectId = useProjectStore((s) => s.selectedProjectId);
  const openPreview = usePreviewStore((s) => s.open);
  const [deadline] = useState(() => cancelDeadline(gen, Date.now()));
  const [now, setNow] = useState(() => Date.now());
  const [failed, setFailed] = useState<Record<number, true>>({});
  const pending = gen.state === "pending";
  const left = secondsLeft(deadline, now);

  useEffect(() => {
    if (!pending || left <= 0) return;
    const timer = setInterval(() => setNow(Date.now()), 250);
    return () => clearInterval(timer);
  }, [pending, left]);

  const status =
    gen.state === "cancelled"
      ? "Cancelled"
      : gen.state === "done"
        ? null
        : left > 0
          ? null
          : "Generating…";

  return (
    <div className={`image-gen state-${gen.state}`}>
      {gen.prompt && <div className="image-gen-prompt">{gen.prompt}</div>}
      {pending && left > 0 && (
        <div className="image-gen-cancel">
          <span className="image-gen-countdown">{left}s</span>
          <button type="button" className="btn" onClick={() => sendCancelImage(gen.blockId)}>
            Cancel
          </button>
        </div>
      )}
      {status && <div className="image-gen-status">{status}</div>}
      {projectId && gen.images.some((image) => !failed[image.index]) && (
        <div className="md-media-rows">
          {gen.images.map((image) => {
            // An image that cannot be loaded is left out, as in image fences.
            if (failed[image.index]) return null;
            const name = image.basename ?? baseNameOf(image.relPath ?? "");
            const url = uploadUrl(projectId, name);
            return (
              <button
                key={image.index}
                type="button"
                className="md-media-tile"
                aria-label={`Preview ${name}`}
                onClick={() => openPreview({ filename: name, url, kind: "image" })}
              >
                <img
                  src={url}
                  alt={name}
                  onError={() => setFailed((f) => ({ ...f, [image.index]: true }))}
                />
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}

function mediaKind(block: MediaBlock): PreviewTarget["kind"] {
  if (block.type === "image" || block.media_type.startsWith("image/")) return "image";
  if (block.media_type.startsWith("video/") || isVideoPath(block.filename)) return "video";
  if (block.media_type.startsWith("audio/") || isAudioPath(block.filename)) return "audio";
  return "file";
}

export function MediaBlockView({ block }: { block: MediaBlock }) {
  const projectId = useProjectStore((s) => s.selectedProjectId);
  const openPreview = usePreviewStore((s) => s.open);
  if (!projectId) return null;
  const url = uploadUrl(projectId, block.path || block.filename);
  const kind = mediaKind(block);
  const target = { filename: block.filename, url, kind };
  if (block.type === "image") {
    return (
      <button
        type="button"
        className="image-block"
        aria-label={`Preview ${block.filename}`}
        onClick={() => openPreview(target)}
      >
        <img src={url} alt={block.filename} />
      </button>
    );
  }
  if (kind === "video") {
    return (
      <button
        type="button"
        className="video-tile"
        aria-label={`Play ${block.filename}`}
        onClick={() => openPreview(target)}
      >
        <video src={url} preload="metadata" muted />
        <span className="play-badge" aria-hidden="true">
          <Play size={18} />
        </span>
      </button>
    );
  }
  return (
    <button type="button" className="file-chip" onClick={() => openPreview(target)}>
      <FileText size={14} aria-hidden="true" /> {block.filename}
    </button>
  );
}
