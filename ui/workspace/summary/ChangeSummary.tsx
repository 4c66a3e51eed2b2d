// The change summary at the foot of the chat: one line counting what the agents changed, which
// opens into the files grouped by folder; a click on a file previews its present content.
import { useMemo } from "react";
import { ChevronDown, Loader2 } from "lucide-react";
import { useDevSummaryStore, type ChangedFile } from "../devSummaryStore";
import { FileKindIcon, fileIconFor } from "./fileKind";
import { FilePreviewModal, type PreviewFile } from "./FilePreviewModal";
import { Odometer } from "./Odometer";
import {
  agentDisplayName,
  agentsText,
  filesWord,
  groupByFolder,
  kindIcons,
  summaryTotals,
} from "./summaryLine";
import "./summary.css";

function SummaryLine({ files, agents }: { files: ChangedFile[]; agents: string[] }) {
  const live = useDevSummaryStore((s) => s.live);
  const expanded = useDevSummaryStore((s) => s.expanded);
  const toggle = useDevSummaryStore((s) => s.toggleExpanded);
  const icons = kindIcons(files, fileIconFor);
  const totals = summaryTotals(files);
  const who = agentsText(agents);
  return (
    <button
      type="button"
      className={`ds${live ? " ds--live" : ""}${expanded ? " ds--expanded" : ""}`}
      aria-expanded={expanded}
      onClick={toggle}
    >
      {/* Named by what it shows, led by what it is. */}
      <span className="ds__name">Changed files: </span>
      {icons.shown.length > 0 && (
        <span className="ds__kinds">
          {icons.shown.map((file) => (
            <FileKindIcon key={file.path} path={file.path} />
          ))}
          {icons.more > 0 && (
            <span className="ds__more">
              +<Odometer value={icons.more} />
            </span>
          )}
        </span>
      )}
      {totals.linesAdded > 0 && (
        <span className="ds__added">
          +<Odometer value={totals.linesAdded} />
        </span>
      )}
      {totals.linesRemoved > 0 && (
        <span className="ds__removed">
          −<Odometer value={totals.linesRemoved} />
        </span>
      )}
      {who.names && (
        <span className="ds__agents">
          {who.names}
          {who.more > 0 && (
            <>
              , and <Odometer value={who.more} /> more
            </>
          )}
        </span>
      )}
      <span className="ds__grow" />
      {totals.filesAdded > 0 && (
        <span className="ds__files ds__added">
          +<Odometer value={totals.filesAdded} /> {filesWord(totals.filesAdded)}
        </span>
      )}
      {totals.filesDeleted > 0 && (
        <span className="ds__files ds__removed">
          −<Odometer value={totals.filesDeleted} /> {filesWord(totals.filesDeleted)}
        </span>
      )}
      <ChevronDown className="ds__chevron" size={14} aria-hidden="true" />
    </button>
  );
}

function FileRow({ file }: { file: ChangedFile }) {
  const loading = useDevSummaryStore((s) => s.previewLoadingPath === file.path);
  const request = useDevSummaryStore((s) => s.requestPreview);
  let end;
  if (loading) end = <Loader2 className="tool-spinner" size={12} aria-label="Loading" />;
  else if (file.status === "added") end = <span className="ds-row__tag added">new</span>;
  else if (file.status === "deleted") end = <span className="ds-row__tag deleted">del</span>;
  else
    end = (
      <span className="ds-row__counts">
        <span className="ds__added">+{file.added}</span>{" "}
        <span className="ds__removed">−{file.removed}</span>
      </span>
    );
  return (
    <li>
      <button
        type="button"
        className="ds-row"
        title={`${file.path} — click to preview`}
        onClick={() => request(file.path)}
      >
        <FileKindIcon path={file.path} size={13} />
        <span className="ds-row__name">{file.name}</span>
        <span className="ds-row__path">{file.path}</span>
        <span className="ds-row__agent">{agentDisplayName(file.agent)}</span>
        {end}
      </button>
    </li>
  );
}

function FileList({ files }: { files: ChangedFile[] }) {
  return (
    <div className="ds-list">
      {groupByFolder(files).map((group) => (
        <section key={group.folder} className="ds-group">
          <h4 className="ds-group__folder">{group.folder}/</h4>
          <ul>
            {group.files.map((file) => (
              <FileRow key={file.path} file={file} />
            ))}
          </ul>
        </section>
      ))}
    </div>
  );
}

function SummaryPreview() {
  const preview = useDevSummaryStore((s) => s.preview);
  const close = useDevSummaryStore((s) => s.closePreview);
  const file = useMemo<PreviewFile | null>(
    () =>
      preview && {
        filename: preview.name,
        kind: "file",
        content: preview.content,
        truncated: preview.truncated,
        shownPart: preview.shownPart,
      },
    [preview],
  );
  return <FilePreviewModal file={file} onClose={close} />;
}

export function ChangeSummary() {
  const visible = useDevSummaryStore((s) => s.visible);
  const files = useDevSummaryStore((s) => s.files);
  const agents = useDevSummaryStore((s) => s.agents);
  const expanded = useDevSummaryStore((s) => s.expanded);
  return (
    <>
      {visible && (files.length > 0 || agents.length > 0) && (
        <div className="ds-wrap" data-testid="change-summary">
          <SummaryLine files={files} agents={agents} />
          {expanded && files.length > 0 && <FileList files={files} />}
        </div>
      )}
      <SummaryPreview />
    </>
  );
}
