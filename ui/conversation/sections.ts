// Collapsible sections inside agent text: ":::collapsed <title>" or
// ":::expanded <title>" opens one, ":::" closes it; fenced code is never a marker.

export type TextPart =
  | { kind: "plain"; text: string }
  | { kind: "section"; title: string; expanded: boolean; text: string; unfinished: boolean };

const OPEN = /^:::(collapsed|expanded)(?:\s+(.*))?$/;
const CLOSE = /^:::\s*$/;
const FENCE = /^\s{0,3}(```|~~~)/;

export function splitSections(text: string): TextPart[] {
  const parts: TextPart[] = [];
  let plain: string[] = [];
  let section: { title: string; expanded: boolean; lines: string[] } | null = null;
  let fence: string | null = null;

  const flushPlain = () => {
    if (plain.length > 0) parts.push({ kind: "plain", text: plain.join("\n") });
    plain = [];
  };

  for (const line of text.split("\n")) {
    const mark = FENCE.exec(line)?.[1];
    if (mark !== undefined) {
      if (fence === null) fence = mark;
      else if (mark === fence) fence = null;
    } else if (fence === null) {
      const trimmed = line.trim();
      const open: RegExpExecArray | null = section === null ? OPEN.exec(trimmed) : null;
      if (open) {
        flushPlain();
        section = {
          title: open[2]?.trim() || "Details",
          expanded: open[1] === "expanded",
          lines: [],
        };
        continue;
      }
      if (section !== null && CLOSE.test(trimmed)) {
        parts.push({
          kind: "section",
          title: section.title,
          expanded: section.expanded,
          text: section.lines.join("\n"),
          unfinished: false,
        });
        section = null;
        continue;
      }
    }
    if (section !== null) section.lines.push(line);
    else plain.push(line);
  }
  flushPlain();
  if (section !== null) {
    parts.push({
      kind: "section",
      title: section.title,
      expanded: section.expanded,
      text: section.lines.join("\n"),
      unfinished: true,
    });
  }
  return parts;
}
