// The first-run tour: the demo account signs in through the website and its deep link, opens a
// demo project, sends a first message and watches the agent answer, with a picture at each
// moment. `make run` plays it on a virtual display; a spec plays it against the stand-ins.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { openDeepLink, type Program } from "./program";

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
  accountName: string;
  replyText: string;
  gateButtons: string[];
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

export async function runTour(program: Program, options: TourOptions): Promise<TourResult> {
  const { session } = program;
  const log = options.log ?? (() => undefined);
  mkdirSync(options.outDir, { recursive: true });
  const screenshots: string[] = [];
  const picture = async (name: string) => {
    const path = join(options.outDir, name);
    // Two display frames, so what the page just drew has reached the window.
    await session.executeAsync(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));",
    );
    writeFileSync(path, program.picture());
    screenshots.push(path);
    log(`screenshot: ${path}`);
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
  await picture("1-signed-in.png");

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
  await picture("2-reply-streaming.png");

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
  await picture("3-request-gate.png");

  log("accepting the request gate: the developer starts");
  await session.clickWhenUncovered(".gate-card__accept");
  // The developer at work: the first step's ring has started to fill.
  await session.waitFor(
    `return Number(document.querySelector('[data-step="1.1"] .progress-ring')?.dataset.progress) > 0;`,
    waitLong,
  );
  await picture("4-developer-running.png");
  return { screenshots, accountName, replyText, gateButtons };
}
