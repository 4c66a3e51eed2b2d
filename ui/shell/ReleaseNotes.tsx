// Draws release notes: small headings, paragraphs, bullet lists and figures, in order.
import { useMemo, useState } from "react";
import { imageSource, parseReleaseNotes, type NotesBlock, type TextRun } from "./releaseNotes";
import "./releaseNotes.css";

function Runs({ runs }: { runs: TextRun[] }) {
  return <>{runs.map((run, index) => (run.bold ? <b key={index}>{run.text}</b> : run.text))}</>;
}

function Figure({ block }: { block: Extract<NotesBlock, { kind: "image" }> }) {
  const [failed, setFailed] = useState(false);
  const src = imageSource(block.src);
  if (failed || src === null) return null;
  return (
    <figure className={`release-notes__figure is-${block.placement}`}>
      <img src={src} alt={block.alt} onError={() => setFailed(true)} />
    </figure>
  );
}

function Block({ block }: { block: NotesBlock }) {
  switch (block.kind) {
    case "heading":
      return <h4 className="release-notes__heading">{block.text}</h4>;
    case "paragraph":
      return (
        <p className="release-notes__paragraph">
          <Runs runs={block.runs} />
        </p>
      );
    case "list":
      return (
        <ul className="release-notes__list">
          {block.items.map((runs, index) => (
            <li key={index}>
              <Runs runs={runs} />
            </li>
          ))}
        </ul>
      );
    case "image":
      return <Figure block={block} />;
  }
}

export function ReleaseNotes({ notes }: { notes: string }) {
  const blocks = useMemo(() => parseReleaseNotes(notes), [notes]);
  return (
    <div className="release-notes">
      {blocks.map((block, index) => (
        <Block key={index} block={block} />
      ))}
    </div>
  );
}
