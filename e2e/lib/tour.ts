// The first-run tour: the demo account signs in through the website and its deep link, opens a
// demo project, sends a first message and watches the agent answer; past the request gate it
// goes round the product (the plan's views, the developer's dock, a terminal, versions, live
// testing, the design canvas, a deployment, the change summary, settings) with a picture at each
// stop, and ends with a contact sheet of them all. `make run` plays it on a virtual display; a
// spec plays it against the stand-ins. The flows after the first one are the stand-in Engine's
// scenarios, asked for in the chat with `/play <name>` as a developer would.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { contactSheet, decodePng } from "../tour/contactSheet";
import { openDeepLink, type Program } from "./program";
import { SHOWN_PANES, terminalScreenHelpers } from "./terminalScreen";

export const demoAccount = {
  email: "demo@norb.test",
  name: "demo",
  password: process.env.SIM_USER_PASSWORD ?? "norb-demo-password",
};
export const demoProjectName = "Demo app";
export const demoMessage = "a to-do list app for my team";

export interface TourOptions {
  platformUrl: string;
  outDir: string;
  /** Where a new demo project is created. */
  projectsDir: string;
  log?: (line: string) => void;
}

export interface TourResult {
  screenshots: string[];
  /** What each picture shows, in the same order. */
  captions: string[];
  contactSheet: string;
  accountName: string;
  replyText: string;
  gateButtons: string[];
  /** The design canvas's width once it has settled over the open terminal, and the window's. */
  canvasWidth: { stage: number; window: number };
}

/** What the website answers a good password with: the page that opens `norb://auth?code=...`. */
export async function websiteSignInLink(platformUrl: string): Promise<string> {
  const response = await fetch(`${platformUrl}/login`, {
    method: "POST",
    headers: { "content-type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({ email: demoAccount.email, password: demoAccount.password }),
  });
  const page = await response.text();
  const link = /norb:\/\/auth\?code=[^"'<\s&]+/.exec(page)?.[0];
  if (!response.ok || !link)
    throw new Error(`the website refused the demo sign-in (${response.status})`);
  return link;
}

const waitLong = 30_000;
// A whole scenario played at the stand-in's pace, on a busy machine.
const waitFlow = 90_000;
const versionsTitle = "Versions — NORB";
const testingTitle = "Testing — NORB";
/** The element the next `pressText` clicks, marked so a plain selector can find it. */
const TARGET = "[data-tour-target]";

export async function runTour(program: Program, options: TourOptions): Promise<TourResult> {
  const { session } = program;
  const log = options.log ?? (() => undefined);
  mkdirSync(options.outDir, { recursive: true });
  const screenshots: string[] = [];
  const captions: string[] = [];
  const picture = async (name: string, caption: string, windowTitle = "NORB") => {
    const path = join(options.outDir, name);
    // Transitions and fades done (spinners run on for ever, so only animations that end count),
    // then two display frames, so what the page just drew has reached the window.
    await session.waitFor(
      `return !document.getAnimations().some((a) => a.playState === "running"
         && a.effect?.getComputedTiming().endTime !== Infinity);`,
      waitLong,
    );
    await session.executeAsync(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));",
    );
    writeFileSync(path, program.picture(windowTitle));
    screenshots.push(path);
    captions.push(caption);
    log(`screenshot: ${path} (${caption})`);
  };
  const press = (label: string, scope: string) =>
    session.waitFor(
      `const button = [...document.querySelectorAll(${JSON.stringify(`${scope} button`)})]
         .find((b) => b.textContent.trim() === ${JSON.stringify(label)} && !b.disabled);
       if (button) button.click();
       return !!button;`,
      waitLong,
    );

  // The loading screen covers the window, and takes every click, until it has gone.
  await program.untilShown("document.querySelector('[data-testid=left-sidebar]')", waitLong);
  log(`signing in as ${demoAccount.email} through the website`);
  await openDeepLink(program.dataHome, await websiteSignInLink(options.platformUrl));
  const accountName = await session.waitFor<string>(
    `const name = document.querySelector('.account-button')?.innerText.trim() ?? '';
     return name.includes(${JSON.stringify(demoAccount.name)}) && name;`,
    waitLong,
  );
  await picture("1-signed-in.png", "Signed in through the website");

  const projectRow = `[...document.querySelectorAll('.sidebar-project')].find((row) => row.innerText.split('\\n')[0] === ${JSON.stringify(demoProjectName)})`;
  // The list has loaded once it shows a project or says there are none.
  const projectListed = await session.waitFor<string>(
    `return ${projectRow} ? "yes" : document.querySelector(".sidebar-project, .project-list__empty") ? "no" : false;`,
    waitLong,
  );
  if (projectListed === "yes") {
    log(`opening the project "${demoProjectName}"`);
    await session.execute(`${projectRow}.click()`);
  } else {
    log(`creating the project "${demoProjectName}"`);
    // The folder the project lives in, as a user's own project folder would be there.
    mkdirSync(join(options.projectsDir, demoProjectName), { recursive: true });
    await session.clickWhenUncovered(".new-project");
    await session.waitFor("return !!document.querySelector('[role=dialog]')");
    await session.type("[role=dialog] input[placeholder='My Web App']", demoProjectName);
    await session.execute(
      "const input = document.querySelector(\"[role=dialog] input[placeholder$='Projects']\"); input.select();",
    );
    await session.type("[role=dialog] input[placeholder$='Projects']", options.projectsDir);
    await press("Create Project", "[role=dialog]");
    await session.waitFor("return !document.querySelector('[role=dialog]')", waitLong);
  }
  await session.waitFor(
    `const active = document.querySelector('.sidebar-project.is-active');
     return !!active && active.innerText.split('\\n')[0] === ${JSON.stringify(demoProjectName)}
       && !document.querySelector('.message-list-content > .skeletons')
       && !document.querySelector('textarea[aria-label=Message]')?.readOnly;`,
    waitLong,
  );

  log(`sending "${demoMessage}"`);
  await session.type("textarea[aria-label=Message]", demoMessage);
  await session.type("textarea[aria-label=Message]", "\uE007");
  // In the middle of the turn: thinking shown, a tool card drawn, the reply still streaming.
  await session.waitFor(
    `return !!document.querySelector('.thinking-block') && !!document.querySelector('.tool-card')
       && !!document.querySelector('button[aria-label="Stop the reply"]');`,
    waitLong,
  );
  await picture("2-reply-streaming.png", "The first reply streaming");

  const gateButtons = await session.waitFor<string[]>(
    `const buttons = [...document.querySelectorAll('.gate-card__actions button')].map((b) => b.textContent.trim());
     return buttons.length > 0 && buttons;`,
    60_000,
  );
  // The gate is the last thing the turn adds; let the list settle at the bottom first.
  await session.waitFor(
    `const gate = document.querySelector('.gate-card').getBoundingClientRect();
     return !document.querySelector('button[aria-label="Stop the reply"]') && gate.bottom <= window.innerHeight;`,
    waitLong,
  );
  const replyText = await session.execute<string>(
    "return [...document.querySelectorAll('.message-row.role-assistant')].map((r) => r.innerText).join('\\n');",
  );
  await picture("3-request-gate.png", "The request gate");

  log("accepting the request gate: the developer starts");
  await session.clickWhenUncovered(".gate-card__accept");
  // The developer at work: the first step's ring has started to fill.
  await session.waitFor(
    `return Number(document.querySelector('[data-step="1.1"] .progress-ring')?.dataset.progress) > 0;`,
    waitLong,
  );
  await picture("4-developer-running.png", "The developer at work");

  /** Clicks the button in `scope` whose text is (or starts with) `label`, once it can be clicked. */
  const pressText = async (scope: string, label: string, startsWith = false) => {
    await session.waitFor(
      `document.querySelectorAll(${JSON.stringify(TARGET)}).forEach((e) => e.removeAttribute("data-tour-target"));
       const text = (b) => b.textContent.trim();
       const button = [...document.querySelectorAll(${JSON.stringify(`${scope} button`)})].reverse()
         .find((b) => !b.disabled && (${startsWith} ? text(b).startsWith(${JSON.stringify(label)}) : text(b) === ${JSON.stringify(label)}));
       button?.setAttribute("data-tour-target", "1");
       return !!button;`,
      waitLong,
    );
    await session.clickWhenUncovered(TARGET, waitLong);
  };
  const chatText = (part: string) =>
    `[...document.querySelectorAll('.message-list-content')].some((e) => e.innerText.includes(${JSON.stringify(part)}))`;
  const userMessages = "document.querySelectorAll('.message-row.role-user').length";
  /** Sends a chat message once the agent has finished its turn, as the user would wait to. */
  const send = async (text: string) => {
    await session.waitFor(
      `const input = document.querySelector('textarea[aria-label=Message]');
       return !!input && !input.readOnly && !input.disabled
         && !document.querySelector('button[aria-label="Stop the reply"]');`,
      waitFlow,
    );
    const before = await session.execute<number>(`return ${userMessages};`);
    log(`sending "${text}"`);
    await session.type("textarea[aria-label=Message]", text);
    await session.type("textarea[aria-label=Message]", "\uE007");
    await session.waitFor(`return ${userMessages} > ${before};`, waitLong);
  };
  /** Picks a view of the plan's tab from its menu. */
  const pickView = async (mode: string, label: string) => {
    await session.clickWhenUncovered("[data-testid=view-mode-menu]", waitLong);
    await session.clickWhenUncovered(`.view-menu__entry[data-mode=${mode}]`, waitLong);
    await session.waitFor(
      `return document.querySelector('[data-testid=milestones-tab]')?.textContent === ${JSON.stringify(label)};`,
      waitLong,
    );
  };
  /** Closes the window `session` is in through its title bar, and goes back to the main one. */
  const closeWindow = async (mainHandle: string) => {
    await session.clickWhenUncovered(".title-bar__button--close", waitLong);
    await session.switchToWindow(mainHandle);
    await session.waitFor("return true;");
    for (let tries = 0; (await session.windowHandles()).length > 1; tries += 1) {
      if (tries > 300) throw new Error("a window did not close");
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  };

  // The first step is built: the plan shows it done, and the lifecycle the phase it is in.
  log("the first step is built: the plan and the lifecycle");
  await session.waitFor(`return ${chatText("Step 1 is done")};`, waitFlow);
  await session.waitFor(
    `return Number(document.querySelector('[data-step="1.1"] .progress-ring')?.dataset.progress) === 1;`,
    waitLong,
  );
  await picture("5-milestones.png", "Milestones: the plan, step 1 built");
  await pickView("lifecycle", "Lifecycle");
  await session.waitFor(
    "return document.querySelector('[data-testid=lifecycle-view] .phase-row[data-phase=development]')?.dataset.status === 'active';",
    waitLong,
  );
  await picture("6-lifecycle.png", "Lifecycle: planning done, development under way");
  await pickView("milestones", "Milestones");

  // Settings, from the account menu: the developer's work is to show in the dock under the chat.
  await session.clickWhenUncovered(".account-button", waitLong);
  await pressText(".account-menu", "Settings");
  await session.waitFor(
    "return !!document.querySelector('[data-testid=settings-dialog]');",
    waitLong,
  );
  await session.clickWhenUncovered(".settings-nav__item[data-category=appearance]", waitLong);
  await session.waitFor(
    "return document.querySelector('.settings-content')?.dataset.category === 'appearance';",
    waitLong,
  );
  await pressText(
    "[data-testid=settings-dialog] [role=radiogroup][aria-label='Developer Agent Layout']",
    "Dev Dock",
  );
  await session.waitFor(
    `const tile = document.querySelector("[aria-label='Developer Agent Layout'] [aria-checked=true]");
     return tile?.textContent.trim() === "Dev Dock";`,
    waitLong,
  );
  await picture("7-settings.png", "Settings: the developer's work in the dock");
  await session.clickWhenUncovered(".settings-content > .settings-close", waitLong);
  await session.waitFor(
    "return !document.querySelector('[data-testid=settings-dialog]');",
    waitLong,
  );

  // A two-step build that stops at the turn limit: a calm moment to look through the dock.
  await send("/play build");
  await session.waitFor("return !!document.querySelector('.gate-card__accept');", waitFlow);
  await session.clickWhenUncovered(".gate-card__accept", waitLong);
  await session.waitFor(
    "return !!document.querySelector('[data-testid=dev-dock].is-open') && [...document.querySelectorAll('[data-testid=dev-status] .dev-button--primary')].some((b) => b.textContent.trim() === 'Continue');",
    waitFlow,
  );
  const dockTabs: Array<[string, string, string, string]> = [
    ["code", "8-dock-code.png", "Developer dock: the code it writes", "[data-testid=dev-code]"],
    ["shell", "9-dock-shell.png", "Developer dock: its shell", ".dev-dock__slot[data-pane=shell]"],
    [
      "reasoning",
      "10-dock-reasoning.png",
      "Developer dock: its reasoning",
      ".dev-dock__slot[data-pane=reasoning]",
    ],
  ];
  for (const [tab, name, caption, pane] of dockTabs) {
    await session.clickWhenUncovered(`.dev-tab[data-tab=${tab}]`, waitLong);
    // Shown, and done typing: its text unchanged for half a second.
    await session.waitFor(
      `const pane = document.querySelector(${JSON.stringify(pane)});
       const text = pane?.textContent.trim() ?? "";
       if (!document.querySelector('.dev-tab.is-active[data-tab=${tab}]') || !pane
         || pane.getBoundingClientRect().width === 0 || text === "") return false;
       const seen = window.__tourPane;
       if (seen?.text !== text) { window.__tourPane = { text, since: Date.now() }; return false; }
       return Date.now() - seen.since > 500;`,
      waitLong,
    );
    await picture(name, caption);
  }
  await pressText("[data-testid=dev-status]", "Continue");
  await session.waitFor(`return ${chatText("Both steps are built")};`, waitFlow);

  // What the run changed, from the line over the composer.
  await session.clickWhenUncovered(".ds", waitLong);
  await session.waitFor("return document.querySelectorAll('.ds-row').length > 0;", waitLong);
  await picture("11-change-summary.png", "Change summary: the files the developer changed");
  await session.clickWhenUncovered(".ds", waitLong);
  await session.waitFor("return document.querySelectorAll('.ds-row').length === 0;", waitLong);

  // A command the agent hands over, run from the chat in a terminal pane.
  await send("/play command");
  await session.waitFor("return !!document.querySelector('.md-terminal-run');", waitFlow);
  await session.waitFor(
    "return !document.querySelector('button[aria-label=\"Stop the reply\"]');",
    waitFlow,
  );
  await session.clickWhenUncovered(".md-terminal-run", waitLong);
  await session.waitFor(
    `${terminalScreenHelpers}
     return [...document.querySelectorAll(${JSON.stringify(SHOWN_PANES)})]
       .some((e) => /^listed by NORB\\s*$/m.test(screenOf(paneOf(e))));`,
    waitLong,
  );
  await picture("12-terminal.png", "A terminal pane running the chat's command");

  // Every point the project can go back to.
  const mainHandle = await session.windowHandle();
  await session.clickWhenUncovered(".sidebar-tab[title='Open Versions']", waitLong);
  await session.switchToWindowAt("#versions", mainHandle, waitLong);
  await session.waitFor(
    "return document.querySelectorAll('.vt-group .vt-row').length > 1 && !document.querySelector('.skeletons');",
    waitLong,
  );
  await picture("13-versions.png", "Versions: the points to rewind to", versionsTitle);
  await closeWindow(mainHandle);

  // The design step: the Designer sketches on the canvas, and the user inks on its preview.
  await send("/play design");
  await session.waitFor(
    "return document.querySelector('.gate-card__accept')?.textContent.trim() === 'Start Design';",
    waitFlow,
  );
  await session.clickWhenUncovered(".gate-card__accept", waitLong);
  await session.waitFor(`return ${chatText("The Designer is sketching")};`, waitFlow);
  await session.clickWhenUncovered("button.canvas-toggle", waitLong);
  await session.waitFor(
    `return document.querySelector('iframe.design-frame')?.src.includes('file=home-mock.html')
       && document.querySelector('[data-testid=design-canvas] .design-chat')?.innerText.includes('Both designs are on the canvas');`,
    waitFlow,
  );
  // The terminal, still open, moves under the preview; the canvas keeps to the window.
  const canvasWidth = await session.executeAsync<{ stage: number; window: number }>(
    `const [done] = arguments;
     const stage = document.querySelector('.canvas-stage');
     let last = -1;
     let still = 0;
     const tick = () => {
       const width = Math.round(stage.getBoundingClientRect().width);
       still = width === last ? still + 1 : 0;
       last = width;
       if (still < 20) return requestAnimationFrame(tick);
       done({ stage: width, window: innerWidth });
     };
     requestAnimationFrame(tick);`,
  );
  await session.clickWhenUncovered("button[aria-label='Ink tools']", waitLong);
  await session.waitFor("return !!document.querySelector('[data-testid=ink-layer]');", waitLong);
  // A ring round the call to action, drawn as a pen would: pointer down, moves, up.
  await session.execute(`
    const layer = document.querySelector('[data-testid=ink-layer]');
    const box = layer.getBoundingClientRect();
    const at = (type, dx, dy, buttons) => layer.dispatchEvent(new PointerEvent(type, {
      bubbles: true, pointerId: 7, pointerType: 'pen', button: 0, buttons,
      clientX: box.left + dx, clientY: box.top + dy }));
    const cx = box.width / 2, cy = box.height / 2;
    at('pointerdown', cx + 160, cy, 1);
    for (let i = 1; i <= 40; i += 1) {
      const t = (i / 40) * Math.PI * 2;
      at('pointermove', cx + 160 * Math.cos(t), cy + 70 * Math.sin(t), 1);
    }
    at('pointerup', cx + 160, cy, 0);`);
  await picture("14-design-canvas.png", "Design canvas: the mock's preview, inked");
  await session.clickWhenUncovered("button[aria-label='Close design canvas']", waitLong);
  await session.waitFor("return !document.querySelector('[data-testid=design-canvas]');", waitLong);

  // A deployment from the chat: the first fails at the build, the second goes live.
  await send("/play deploy");
  await session.waitFor(
    "return document.querySelector('.chat-notice.deploy.done')?.innerText.includes('Your app is live');",
    waitFlow,
  );
  await session.waitFor(`return ${chatText("It's live at")};`, waitFlow);
  await session.waitFor(
    `const card = document.querySelector('.chat-notice.deploy.done').getBoundingClientRect();
     return !document.querySelector('button[aria-label="Stop the reply"]') && card.top >= 0 && card.bottom <= window.innerHeight;`,
    waitLong,
  );
  await picture("15-deploy.png", "Deployed: the app's address");

  // Last, two testing agents try the app in real browsers; their window shows them live. (The
  // session holds the project for a while, so nothing is asked of the Engine after it.)
  await send("/play testing");
  await session.waitFor(
    "return document.querySelector('.chat-notice.testing')?.textContent.includes('testing agents are testing your app');",
    waitFlow,
  );
  await pressText(".chat-notice.testing", "Watch live", true);
  await session.switchToWindowAt("#testlive", mainHandle, waitLong);
  await session.waitFor(
    `return document.querySelectorAll('[data-testid=live-tile]').length === 2
       && document.querySelectorAll('.tl-tile__frame').length === 2
       && !document.querySelector('.tl-tile__waiting')
       && document.querySelectorAll('.tl-chat__line').length > 0;`,
    waitFlow,
  );
  await picture("16-live-testing.png", "Live testing: two agents streaming", testingTitle);
  await closeWindow(mainHandle);

  const sheet = await writeContactSheet(program, screenshots, captions, options.outDir);
  log(`contact sheet: ${sheet}`);
  return {
    screenshots,
    captions,
    contactSheet: sheet,
    accountName,
    replyText,
    gateButtons,
    canvasWidth,
  };
}

const SHEET = { columns: 4, cellWidth: 400, gap: 12, captionHeight: 30 };

/**
 * The pictures in a grid, each over its caption, as `contact-sheet.png` beside them. The program's
 * page draws the captions (it has the fonts); the grid is put together here.
 */
async function writeContactSheet(
  program: Program,
  screenshots: string[],
  captions: string[],
  outDir: string,
): Promise<string> {
  const drawn = await program.session.execute<string[]>(
    `const [captions, width, height] = arguments;
     return captions.map((caption) => {
       const canvas = document.createElement("canvas");
       canvas.width = width;
       canvas.height = height;
       const context = canvas.getContext("2d");
       context.fillStyle = "#16171b";
       context.fillRect(0, 0, width, height);
       context.fillStyle = "#f1f2f5";
       context.font = "15px system-ui, sans-serif";
       context.textBaseline = "middle";
       context.fillText(caption, 6, height / 2, width - 12);
       return canvas.toDataURL("image/png");
     });`,
    [captions, SHEET.cellWidth, SHEET.captionHeight],
  );
  const cells = screenshots.map((path, index) => ({
    picture: decodePng(readFileSync(path)),
    caption: decodePng(Buffer.from((drawn[index] ?? "").split(",")[1] ?? "", "base64"), 0x16),
  }));
  const path = join(outDir, "contact-sheet.png");
  writeFileSync(path, contactSheet(cells, { ...SHEET, background: [0x16, 0x17, 0x1b] }));
  return path;
}
