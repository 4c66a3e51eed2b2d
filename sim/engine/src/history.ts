// A long project's chat, generated: the same messages every time for a count, in the mix a long
// session leaves behind (requests, replies with code and lists, tool cards, diffs, images,
// thinking, answered question cards, "worked for" lines). Each user request carries a ticket
// word of its own ("T000001" is the first), so a search can find one message anywhere.
import type { StoredMessage } from "./types";

export const HISTORY_MAX = 100_000;

/** The ticket word of the request at `index` (every even index is a request). */
export const ticketWord = (index: number): string => `T${String(index).padStart(6, "0")}`;

function reply(i: number): unknown[] {
  const blocks: unknown[] = [];
  if (i % 4 === 1) {
    blocks.push({
      type: "thinking",
      live: false,
      startedAt: 0,
      durationMs: 3000 + (i % 7) * 1000,
      segments: [
        {
          model: "claude-sonnet-4-6",
          round: 1,
          items: [
            { kind: "reasoning", chunks: [`The sort for step ${i} belongs in the table hook.`] },
          ],
        },
      ],
    });
  }
  blocks.push({
    type: "shimmer_status",
    toolCallId: `gen-call-${i}`,
    toolName: "run_command",
    text: "Ran npm test",
    active: false,
    toolMeta: { kind: "bash", command: "npm test", stdout: `${10 + (i % 30)} passed\n` },
  });
  if (i % 10 === 3) {
    blocks.push({
      type: "diff",
      filename: `src/orders/list${i % 50}.ts`,
      hunks: [[" const rows = load();", "-rows.sort();", "+rows.sort(byDate);", " render(rows);"]],
      added: 1,
      removed: 1,
    });
  }
  if (i % 25 === 7) {
    blocks.push({
      type: "image",
      filename: `screen-${i}.png`,
      path: `uploads/screen-${i}.png`,
      media_type: "image/png",
    });
  }
  if (i % 30 === 11) {
    blocks.push({
      type: "agent_questions",
      batchId: `gen-batch-${i}`,
      callId: `gen-ask-${i}`,
      blocking: true,
      questions: [{ id: "q1", type: "single", question: "Newest first?", options: ["Yes", "No"] }],
      status: "answered",
      answers: { q1: { selected: ["Yes"] } },
    });
  }
  const body =
    i % 6 === 1
      ? "```ts\nexport const sortByDate = (a: Order, b: Order) => a.date.localeCompare(b.date);\n```\n\n"
      : "- Added a header button\n- Kept the selection\n\n";
  blocks.push({
    type: "text",
    content: `Done with step ${i}. The table now sorts by **date** and keeps \`pageSize\`.\n\n${body}Tell me if the order should be reversed.`,
  });
  return blocks;
}

/** `count` messages, oldest first, one second apart and ending just before `end`. */
export function generatedHistory(count: number, end = Date.now()): StoredMessage[] {
  return Array.from({ length: count }, (_, i): StoredMessage => {
    const created_at = new Date(end - (count - i) * 1000).toISOString();
    const id = `gen-${i}`;
    if (i % 2 === 0) {
      return {
        id,
        role: "user",
        content: `Request ${i} (${ticketWord(i)}): make the list of orders sortable by date.`,
        created_at,
      };
    }
    if (i % 40 === 39) {
      return {
        id,
        role: "assistant",
        agent: "main",
        content: JSON.stringify([{ type: "worked_for", label: "Main agent", ms: 42_000 }]),
        created_at,
      };
    }
    return { id, role: "assistant", agent: "main", content: JSON.stringify(reply(i)), created_at };
  });
}
