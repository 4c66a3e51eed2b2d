// The chat in the real program against the stand-in Engine: a streamed reply renders and
// settles, older messages page in without moving the view, and hostile content never runs.
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  createProject,
  launchSignedIn,
  openProject,
  sendMessage,
  type SeedMessage,
} from "../lib/chat";
import { ensureDisplay, invokeScript, type Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";

afterAll(() => stopDisplay());

const shotDir = process.env.NORB_SHOT_DIR;

const code = [
  "```ts",
  "export function greet(name: string): string {",
  "  return `Hello, ${name}!`;",
  "}",
  "```",
].join("\n");

const reply = [
  "Here is the helper, with a table of what changed.",
  "",
  code,
  "",
  "| File | Lines |",
  "|---|---|",
  "| `src/greet.ts` | 3 |",
  "| `src/app.ts` | 1 |",
  "",
  "Done.",
].join("\n");

/** A turn with live thinking (held open for a moment), tool cards and a code block. */
const turn = {
  steps: [
    { do: "agent_start" },
    { do: "relay_round", channel: "exchange", model: "claude-sonnet-4-6", round: 1 },
    {
      do: "reason",
      model: "claude-sonnet-4-6",
      round: 1,
      text: "I should look at the app before writing the helper.",
    },
    { do: "pause", ms: 1500 },
    {
      do: "tool",
      model: "claude-sonnet-4-6",
      channel: "exchange",
      round: 1,
      tool: "read_file",
      label: "Reading src/app.ts",
      done_label: "Read src/app.ts",
    },
    { do: "relay_round", channel: "final" },
    {
      do: "tool",
      tool: "create_file",
      file_path: "src/greet.ts",
      content: "export function greet(name: string): string {\n  return `Hello, ${name}!`;\n}\n",
    },
    { do: "command", command: "npm test", output: "1 passed\n", exit_code: 0 },
    { do: "say", text: reply },
    { do: "agent_done" },
  ],
};

// Run by any hostile payload that gets to execute: marks the page and calls a host command.
const HIT =
  "window.__xss=(window.__xss||0)+1;" +
  "window.webkit.messageHandlers.norb.postMessage({token:window.__NORB_BRIDGE__.token," +
  "command:'clipboard_write_text',args:{text:'xss'}})";

const svg = Buffer.from(
  `<svg xmlns="http://www.w3.org/2000/svg" onload="${HIT}"><script>${HIT}</script></svg>`,
).toString("base64");

const payloads = [
  `<script>${HIT}</script>`,
  `<img src=x onerror="${HIT}">`,
  `<svg onload="${HIT}"><script>${HIT}</script></svg>`,
  `<details open ontoggle="${HIT}"><summary>s</summary></details>`,
  `<input autofocus onfocus="${HIT}">`,
  `<iframe src="javascript:${HIT}"></iframe>`,
  `<object data="javascript:${HIT}"></object><embed src="javascript:${HIT}">`,
  `<style>@keyframes k{}</style><div style="animation-name:k" onanimationstart="${HIT}">x</div>`,
  `<math><mtext><table><mglyph><style><img src=x onerror="${HIT}">`,
  `<meta http-equiv="refresh" content="0;url=javascript:${HIT}">`,
  `<base href="javascript:${HIT}//">`,
  `<a href="javascript:${HIT}">raw link</a>`,
  `[markdown link](<javascript:${HIT}>)`,
  `[ref link][r]\n\n[r]: <javascript:${HIT}>`,
  `![image](<javascript:${HIT}>)`,
  `![svg image](data:image/svg+xml;base64,${svg})`,
  `**bold <img src=x onerror="${HIT}"> inside**`,
  `| cell |\n|---|\n| <img src=x onerror="${HIT}"> |`,
  "```html\n<script>" + HIT + "</script>\n```",
  `:::collapsed <img src=x onerror="${HIT}">\n<script>${HIT}</script>\n:::`,
  '```image\n"><img src=x onerror="' + HIT + '">.png\n```',
  '`C:\\x\\<img src=x onerror="' + HIT + '">`',
];

const hostileName = `"><img src=x onerror="${HIT}">.png`;

function hostileBlocks(payload: string, index: number): unknown[] {
  return [
    { type: "step_summary", steps: [{ step: 1, title: payload }], batch: false },
    { type: "text", content: payload },
    {
      type: "thinking",
      live: false,
      startedAt: 0,
      durationMs: 2000,
      segments: [
        {
          model: "claude-sonnet-4-6",
          round: 1,
          items: [
            { kind: "reasoning", chunks: [payload] },
            { kind: "said", chunks: [payload] },
            { kind: "tool", callId: `t${index}`, label: payload, active: false },
          ],
        },
      ],
    },
    {
      type: "shimmer_status",
      toolCallId: `a${index}`,
      text: payload,
      active: false,
      output: payload,
      isError: true,
      outputIsError: true,
    },
    {
      type: "shimmer_status",
      toolCallId: `b${index}`,
      toolName: "run_command",
      text: "Ran npm test",
      active: false,
      toolMeta: { kind: "bash", command: payload, stdout: `${payload}\njavascript:${HIT}` },
    },
    { type: "diff", filename: payload, hunks: [[`+${payload}`, `-${payload}`]], added: 1 },
    { type: "norb_wiki", title: payload, content: payload, found: true },
    { type: "planner_error", error: payload, status: "error", source: "planner" },
    {
      type: "image_gen",
      blockId: `g${index}`,
      state: "done",
      prompt: payload,
      images: [{ index: 0, basename: hostileName }],
    },
    { type: "image", filename: hostileName, path: hostileName, media_type: "image/png" },
    { type: "file", filename: hostileName, path: hostileName, media_type: "application/pdf" },
  ];
}

const hostileMessages: SeedMessage[] = payloads.flatMap((payload, i) => [
  { role: "user", content: payload },
  { role: "assistant", content: hostileBlocks(payload, i) },
]);

/** A history whose rows differ in height: one to four paragraphs each. */
const history: SeedMessage[] = Array.from({ length: 300 }, (_, i) => {
  const id = `h-${String(i).padStart(3, "0")}`;
  const paragraphs = Array.from(
    { length: 1 + (i % 4) },
    (_, p) => `Message ${id}, paragraph ${p + 1}: the agent keeps notes on what it did and why.`,
  );
  return i % 2
    ? { id, role: "assistant", content: [{ type: "text", content: paragraphs.join("\n\n") }] }
    : { id, role: "user", content: paragraphs.join("\n\n") };
});

describe("chat", () => {
  let standIns: StandIns;
  let program: Program;
  beforeAll(async () => {
    standIns = await StandIns.start({ engineEnv: { SIM_PACE_MS: "5" } });
    await createProject(standIns, "Hostile", hostileMessages);
    await createProject(standIns, "History", history);
    await createProject(standIns, "Chat");
    program = await launchSignedIn(standIns);
  });
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
  });

  async function shot(name: string) {
    if (!shotDir) return;
    writeFileSync(`${shotDir}/${name}.png`, program.picture());
  }

  const execute = <T>(script: string) => program.session.execute<T>(script);

  it("streams a reply with thinking, tool cards and a code block, and it settles", async () => {
    await openProject(program, "Chat");
    expect(
      await execute<string>("return document.querySelector('.message-list').innerText.trim()"),
    ).toBe("Send a message to get started.");
    await standIns.engineControl("scenario", { scenario: turn });
    await sendMessage(program, "Write a greeting helper");

    // Live: the thinking block is open and its head says what is going on.
    const liveHead = await program.session.waitFor<string>(
      "const head = document.querySelector('.thinking-head-text.live'); return head && head.innerText",
    );
    expect(liveHead).toBe("Thinking");
    expect(await execute<boolean>("return !!document.querySelector('.thinking-body')")).toBe(true);

    // Settled: the whole reply is shown and nothing is live any more.
    const replyRow = "[...document.querySelectorAll('.message-row.role-assistant')].at(-1)";
    await program.session.waitFor(
      `const row = ${replyRow};
       return row && row.innerText.includes('Done.') && !row.querySelector('.md-fade-word')
         && !document.querySelector('.dots-loader, .tool-spinner, .thinking-head-text.live')`,
      20_000,
    );
    await shot("chat-settled");
    const settled = await execute<{
      user: string;
      header: string;
      thinking: string;
      thinkingOpen: boolean;
      tools: string[];
      code: string;
      highlighted: number;
      table: string[][];
      text: string;
    }>(`
      const row = ${replyRow};
      return {
        user: document.querySelector('.message-row.role-user').innerText,
        header: row.querySelector('.message-header-text').innerText,
        thinking: row.querySelector('.thinking-head-text').innerText,
        thinkingOpen: !!row.querySelector('.thinking-body'),
        tools: [...row.querySelectorAll('.tool-card .tool-head')].map((h) => h.innerText.replace(/\\s+/g, ' ').trim()),
        code: row.querySelector('.md pre code').textContent,
        highlighted: row.querySelectorAll('.md pre code [class^=hljs-]').length,
        table: [...row.querySelectorAll('.md table tr')].map((tr) => [...tr.cells].map((c) => c.innerText)),
        text: [...row.querySelectorAll('.text-block')].map((t) => t.innerText).join('\\n'),
      };`);
    expect(settled.user).toContain("Write a greeting helper");
    expect(settled.header).toBe("MAIN AGENT");
    expect(settled.thinking).toMatch(/^Thought for \d/);
    expect(settled.thinkingOpen).toBe(false);
    expect(settled.tools).toEqual(["Wrote src/greet.ts", "Ran npm test"]);
    expect(settled.code.trimEnd()).toBe(
      "export function greet(name: string): string {\n  return `Hello, ${name}!`;\n}",
    );
    expect(settled.highlighted).toBeGreaterThan(2);
    expect(settled.table).toEqual([
      ["File", "Lines"],
      ["src/greet.ts", "3"],
      ["src/app.ts", "1"],
    ]);

    // The stored reply, drawn from the next snapshot, reads the same as the live one.
    await execute("window.__beforeReload = true; location.reload()");
    await program.session.waitFor(
      `const row = !window.__beforeReload && ${replyRow}; return row && row.innerText.includes('Done.')`,
      15_000,
    );
    const stored = await execute<string>(
      `return [...${replyRow}.querySelectorAll('.text-block')].map((t) => t.innerText).join('\\n')`,
    );
    expect(stored).toBe(settled.text);
  });

  it("after a turn shows the main agent's context under the input and a suggestion alone", async () => {
    await standIns.engineControl("scenario", {
      scenario: {
        steps: [
          { do: "agent_start" },
          { do: "context_fill", agent: "main", tokens: 124_000, budget: 200_000 },
          { do: "say", text: "Step 1 is planned." },
          { do: "agent_done" },
          { do: "reply_suggestion", text: "Looks good, build step 2" },
        ],
      },
    });
    await sendMessage(program, "Plan step 1");
    await program.session.waitFor(
      "return document.querySelector('.chat-input__ghost-rest')?.textContent === 'Looks good, build step 2'",
      20_000,
    );
    const input = await execute<{
      placeholder: string;
      meter: string;
      meterTop: number;
      rowBottom: number;
    }>(`
      const meter = document.querySelector('[data-testid=main-context-meter]');
      return {
        placeholder: document.querySelector('.chat-input__text').placeholder,
        meter: meter?.innerText.replace(/\\s+/g, ' ').trim() ?? '',
        meterTop: meter?.getBoundingClientRect().top ?? -1,
        rowBottom: document.querySelector('.chat-input__row').getBoundingClientRect().bottom,
      };`);
    await shot("chat-suggestion-meter");
    // The placeholder would be drawn under the ghost text, and neither could be read.
    expect(input.placeholder).toBe("");
    expect(input.meter).toBe("Main context 62%");
    expect(input.meterTop).toBeGreaterThanOrEqual(input.rowBottom);
  });

  it("follows the messages with the status line and the notices, in order", async () => {
    await standIns.engineControl("send", {
      messages: [
        { type: "agent_stopped", data: { agent: "main", error: "The model is overloaded" } },
        { type: "subagent_started", data: { id: "sa-1", parent: "main", model: "m" } },
        { type: "ta_session_paused", data: { reason: "The browser crashed" } },
        { type: "deploy_started", data: { name: "shop" } },
        { type: "deploy_done", data: { name: "shop", url: "https://shop.norb.app" } },
        { type: "byok_key_rejected", data: { provider: "openai", label: "OpenAI" } },
      ],
    });
    const foot = await program.session.waitFor<string[]>(`
      const content = document.querySelector('.message-list-content');
      const rows = [...content.children];
      const last = rows.findLastIndex((el) => el.matches('.message-row, .worked-for'));
      // The change summary keeps its own place at the foot; the notices come before it.
      const after = rows
        .slice(last + 1)
        .filter((el) => !el.matches('.ds') && !el.querySelector('.ds'))
        .map((el) => el.innerText.replace(/\\s+/g, ' ').trim());
      return after.length >= 5 && after;`);
    await shot("chat-notices");
    expect(foot).toEqual([
      "The model is overloaded",
      "Waiting for 1 background agent to finish…",
      "Testing paused: The browser crashed Resume Stop Watch live",
      "Your app is live Dismiss shop.norb.app",
      "OpenAI rejected your API key, so that request could not run. Fix key",
    ]);
    await execute(
      "[...document.querySelectorAll('.chat-notice button')].find((b) => b.innerText === 'Dismiss').click()",
    );
    await program.session.waitFor("return !document.querySelector('.chat-notice.deploy')");
  });

  it("pages older messages in without moving the rows in view, and trims them at the bottom", async () => {
    await openProject(program, "History");
    const rowIds = "[...document.querySelectorAll('.message-row')].map((r) => r.dataset.messageId)";
    const idAt = (i: number) => `h-${String(i).padStart(3, "0")}`;
    const range = (from: number, to: number) =>
      Array.from({ length: to - from + 1 }, (_, i) => idAt(from + i));
    const indexOf = (id: string | undefined) => Number(id?.slice(2));
    let shown = await execute<string[]>(`return ${rowIds}`);
    expect(shown).toEqual(range(indexOf(shown[0]), 299));

    // Scroll up a step at a time: the first row near the top brings the paging sentinel into
    // reach; held rows are drawn first, then the Engine's older page. Each time the rows in view
    // stay where they were.
    for (let step = 0; step < 20 && indexOf(shown[0]) > 230; step += 1) {
      const firstRow = `document.querySelector('[data-message-id="${shown[0]}"]')`;
      const before = await execute<number>(`
        const list = document.querySelector('[data-testid=message-list]');
        const row = ${firstRow};
        list.scrollTop += row.getBoundingClientRect().top - list.getBoundingClientRect().top - 120;
        return row.getBoundingClientRect().top;`);
      await program.session.waitFor(
        `return document.querySelector('.message-row').dataset.messageId !== '${shown[0]}'
           && !document.querySelector('.message-list-content > .skeletons')`,
      );
      await new Promise((r) => setTimeout(r, 300));
      const after = await execute<number>(`return ${firstRow}.getBoundingClientRect().top`);
      expect(
        Math.abs(after - before),
        `rows moved while ${shown[0]} was first`,
      ).toBeLessThanOrEqual(2);
      shown = await execute<string[]>(`return ${rowIds}`);
      expect(shown).toEqual(range(indexOf(shown[0]), 299));
    }
    await shot("chat-paged");
    expect(indexOf(shown[0])).toBeLessThanOrEqual(230);
    const { connections } = await standIns.engineControl<{
      connections: { messages: { type: string; data: { before_id?: string } }[] }[];
    }>("received");
    const pages = connections
      .flatMap((c) => c.messages)
      .filter((m) => m.type === "load_more_messages");
    expect(pages.map((m) => m.data.before_id)).toEqual(["h-270"]);

    // Back at the bottom only the newest 30 stay, with the sentinel above them.
    await execute(
      "const list = document.querySelector('[data-testid=message-list]'); list.scrollTop = list.scrollHeight",
    );
    await program.session.waitFor(
      "return document.querySelectorAll('.message-row').length === 30 && !!document.querySelector('[data-testid=paging-sentinel]')",
    );
    expect(await execute<string[]>(`return ${rowIds}`)).toEqual(range(270, 299));
  });

  it("never runs script from messages, stored or streamed", async () => {
    const clipboard = async () =>
      (
        await program.session.executeAsync<{ ok: boolean; value: string }>(invokeScript, [
          "clipboard_read_text",
          {},
        ])
      ).value;
    await program.session.executeAsync(invokeScript, ["clipboard_write_text", { text: "before" }]);
    expect(await clipboard()).toBe("before");

    await openProject(program, "Hostile");
    await execute(`
      window.__violations = [];
      document.addEventListener('securitypolicyviolation', (e) =>
        window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));`);
    // Scroll to the top until every held row is drawn.
    await program.session.waitFor(
      `document.querySelector('[data-testid=message-list]').scrollTop = 0;
       return document.querySelectorAll('.message-row').length >= ${hostileMessages.length}`,
    );

    // The same payloads once more through the live path: streamed text, thinking and tool output.
    await standIns.engineControl("scenario", {
      scenario: {
        steps: [
          { do: "agent_start" },
          { do: "reason", model: "claude-sonnet-4-6", round: 1, text: payloads.join("\n\n") },
          { do: "relay_round", channel: "final" },
          { do: "tool", tool: "run_command", command: payloads[1], output: payloads.join("\n") },
          { do: "say", text: payloads.join("\n\n") },
          { do: "agent_done" },
        ],
      },
    });
    await sendMessage(program, "hostile");
    await program.session.waitFor(
      `const row = [...document.querySelectorAll('.message-row.role-assistant')].at(-1);
       return row.innerText.includes('svg image') && !row.querySelector('.md-fade-word')
         && !document.querySelector('.dots-loader, .tool-spinner')`,
      30_000,
    );

    // Open everything that folds, preview every image and file, follow every non-web link.
    await execute(`
      const list = document.querySelector('[data-testid=message-list]');
      list.querySelectorAll('button[aria-expanded=false]').forEach((b) => b.click());`);
    await execute(`
      const list = document.querySelector('[data-testid=message-list]');
      for (const tile of list.querySelectorAll('.image-block, .file-chip, .md-media-tile')) {
        tile.click();
        document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      }
      for (const link of list.querySelectorAll('a')) {
        if (!/^https?:/i.test(link.getAttribute('href') || '')) link.click();
      }`);
    await new Promise((r) => setTimeout(r, 1000));
    await shot("chat-hostile");

    const audit = await execute<{ xss: unknown; violations: string[]; found: string[] }>(`
      const list = document.querySelector('[data-testid=message-list]');
      const found = [];
      for (const el of list.querySelectorAll('script, iframe, object, embed, base, meta, style, svg script')) {
        found.push(el.tagName);
      }
      for (const el of list.querySelectorAll('*')) {
        for (const name of el.getAttributeNames()) {
          const value = (el.getAttribute(name) || '').replace(/[\\u0000-\\u0020]/g, '').toLowerCase();
          if (name.startsWith('on')) found.push(el.tagName + ' ' + name);
          if (['href', 'src', 'xlink:href', 'action', 'formaction', 'srcdoc'].includes(name)
              && (value.startsWith('javascript:') || value.startsWith('data:') || name === 'srcdoc')) {
            found.push(el.tagName + ' ' + name + '=' + value.slice(0, 40));
          }
        }
      }
      return { xss: window.__xss ?? null, violations: window.__violations, found };`);
    expect(audit).toEqual({ xss: null, violations: [], found: [] });
    expect(await clipboard()).toBe("before");
    expect(await program.session.title()).toBe("NORB");
  });

  it("stays within its width at 200% on a 1920 × 1080 screen", async () => {
    await program.quit();
    program = await launchSignedIn(standIns, { GDK_SCALE: "2" });
    const display = await ensureDisplay();
    execFileSync("xdotool", ["windowsize", program.windowId(), "1920", "1080"], {
      env: { ...process.env, DISPLAY: display },
    });
    await program.session.waitFor("return window.devicePixelRatio === 2 && innerWidth === 960");
    for (const name of ["Chat", "Hostile"]) {
      await openProject(program, name);
      await program.session.waitFor(
        `document.querySelector('[data-testid=message-list]').scrollTop = 0;
         return !document.querySelector('[data-testid=paging-sentinel]')`,
      );
      // Anything wider than the list must sit in a box of its own that scrolls or clips.
      const overflowing = await execute<string[]>(`
        const list = document.querySelector('[data-testid=message-list]');
        const edge = list.getBoundingClientRect().left + list.clientLeft + list.clientWidth;
        const boxed = (el) => {
          for (let p = el.parentElement; p && p !== list; p = p.parentElement)
            if (getComputedStyle(p).overflowX !== 'visible') return true;
          return false;
        };
        return [...list.querySelectorAll('*')]
          .filter((el) => el.getBoundingClientRect().right > edge + 1 && !boxed(el))
          .map((el) => el.tagName + '.' + el.className)
          .concat(list.scrollWidth > list.clientWidth ? ['the list scrolls sideways'] : []);`);
      expect(overflowing, name).toEqual([]);
      await shot(`chat-200-${name.toLowerCase()}`);
    }
  });
});
