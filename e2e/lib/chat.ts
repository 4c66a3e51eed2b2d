// Helpers for specs and benchmarks that work in a project's chat.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { projectsRoot } from "./endpoints";
import { Program } from "./program";
import { engineUrl, type StandIns } from "./standins";

export interface SeedMessage {
  role: "user" | "assistant" | "system";
  content: string | unknown[];
  agent?: string;
  id?: string;
}

/** A project made through the Engine's HTTP API, optionally holding `messages` already. */
export async function createProject(
  standIns: StandIns,
  name: string,
  messages: SeedMessage[] = [],
): Promise<string> {
  const response = await fetch(`${engineUrl}/api/projects`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ name, description: "", path: projectsRoot }),
  });
  const project = (await response.json()) as { id: string };
  if (!project.id) throw new Error(`project ${name} not created: ${JSON.stringify(project)}`);
  for (let i = 0; i < messages.length; i += 1000) {
    await standIns.engineControl(`projects/${project.id}/messages`, {
      messages: messages.slice(i, i + 1000),
    });
  }
  return project.id;
}

/** The program, signed in, with its main window up. */
export async function launchSignedIn(
  standIns: StandIns,
  env: Record<string, string> = {},
  stderrFile?: string,
): Promise<Program> {
  const dataHome = mkdtempSync(join(tmpdir(), "norb-e2e-"));
  await standIns.signIn(dataHome);
  const program = await Program.launch({ dataHome, env, stderrFile });
  await program.session.waitFor("return !!document.querySelector('[data-testid=main-app]')");
  // Until the platform confirms the account, sending opens the sign-in dialog instead.
  await program.untilShown("document.querySelector('.account-button')?.innerText.includes('demo')");
  return program;
}

/**
 * Selects a project by clicking its row in the left sidebar, and waits until its snapshot has
 * been drawn: the loading skeleton came and went.
 */
export async function openProject(program: Program, name: string): Promise<void> {
  const row = `[...document.querySelectorAll('.sidebar-project')].find((row) => row.innerText.split('\\n')[0] === ${JSON.stringify(name)})`;
  await program.session.waitFor(`return !!${row}`, 15_000);
  await program.session.execute(`
    window.__snapshotDrawn = false;
    const loading = () => !!document.querySelector('.message-list-content > .skeletons');
    let seen = false;
    const observer = new MutationObserver(() => {
      if (loading()) seen = true;
      else if (seen) { window.__snapshotDrawn = true; observer.disconnect(); }
    });
    observer.observe(document.body, { childList: true, subtree: true });
    ${row}.click();`);
  await program.session.waitFor("return window.__snapshotDrawn", 15_000);
}

/** Types a message into the composer and presses Enter. */
export async function sendMessage(program: Program, text: string): Promise<void> {
  // After a reload the chat is drawn again once the project's snapshot is back.
  await program.session.waitFor(
    "return !!document.querySelector('textarea[aria-label=Message]')",
    30_000,
  );
  await program.session.type("textarea[aria-label=Message]", text);
  await program.session.type("textarea[aria-label=Message]", "\uE007");
}

/**
 * A reply of about `chars` characters in Markdown (headings, prose with links, code fences,
 * tables and lists), ending in `endMark`.
 */
export function longReply(chars: number, endMark: string): string {
  const parts: string[] = [];
  let length = 0;
  for (let i = 1; length < chars; i += 1) {
    const part = [
      `## Part ${i}`,
      "",
      `This part explains step ${i} of the migration: the **orders** table gains a \`status\` column, ` +
        `the API returns it and the list shows it as a badge. See [the notes](https://example.com/notes/${i}) ` +
        "for why the default is pending rather than empty, and what happens to rows written before the change.",
      "",
      "```ts",
      `export function migrate${i}(rows: OrderRow[]): OrderRow[] {`,
      "  return rows.map((row) => ({",
      "    ...row,",
      `    status: row.status ?? "pending",`,
      `    version: ${i},`,
      "  }));",
      "}",
      "```",
      "",
      "| Column | Type | Default |",
      "|---|---|---|",
      `| status | text | pending |`,
      `| version | integer | ${i} |`,
      `| updated_at | timestamp | now() |`,
      "",
      "- Run the migration",
      "- Check the list",
      "",
    ].join("\n");
    parts.push(part);
    length += part.length + 1;
  }
  return `${parts.join("\n")}\n${endMark}`;
}

/**
 * A long-running project's chat: user requests and agent replies with code, lists, thinking and
 * a command card, as benchmarks load into a project.
 */
export function workHistory(count: number): SeedMessage[] {
  return Array.from({ length: count }, (_, i): SeedMessage => {
    if (i % 2 === 0) {
      return { role: "user", content: `Request ${i}: make the list of orders sortable by date.` };
    }
    const text =
      `Done with step ${i}. The table now sorts by **date** and keeps \`pageSize\`.\n\n` +
      (i % 6 === 1
        ? "```ts\nexport const sortByDate = (a: Order, b: Order) => a.date.localeCompare(b.date);\n```\n\n"
        : "- Added a header button\n- Kept the selection\n\n") +
      "Tell me if the order should be reversed.";
    const blocks: unknown[] = [];
    if (i % 4 === 1) {
      blocks.push({
        type: "thinking",
        live: false,
        startedAt: 0,
        durationMs: 4000,
        segments: [
          {
            model: "claude-sonnet-4-6",
            round: 1,
            items: [{ kind: "reasoning", chunks: ["Sorting belongs in the table hook."] }],
          },
        ],
      });
    }
    blocks.push({
      type: "shimmer_status",
      toolCallId: `c${i}`,
      toolName: "run_command",
      text: "Ran npm test",
      active: false,
      toolMeta: { kind: "bash", command: "npm test", stdout: "12 passed\n" },
    });
    blocks.push({ type: "text", content: text });
    return { role: "assistant", content: blocks };
  });
}
