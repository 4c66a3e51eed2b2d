import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { invokeScript, Program, stopDisplay } from "../lib/program";
import { engineUrl, StandIns } from "../lib/standins";
import { Keys } from "../lib/webdriver";
import { until } from "../lib/wait";

afterAll(() => stopDisplay());

interface Project {
  id: string;
  name: string;
  description: string;
  path: string;
  icon: string | null;
}

interface Received {
  connections: Array<{ id: number; messages: Array<{ type: string; data?: unknown }> }>;
}

async function engineProjects(): Promise<Project[]> {
  return (await (await fetch(`${engineUrl}/api/projects`)).json()) as Project[];
}

async function seedProject(name: string): Promise<Project> {
  const response = await fetch(`${engineUrl}/api/projects`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ name, description: "", path: "/srv/seeded" }),
  });
  return (await response.json()) as Project;
}

const xpathText = (text: string) => `normalize-space()='${text}'`;
const button = (text: string) => `//button[${xpathText(text)}]`;
const dialog = (label: string) => `[role=dialog][aria-label="${label}"]`;
const row = (name: string) =>
  `//div[contains(@class,'sidebar-project')][.//span[${xpathText(name)}]]`;

describe("projects in the real program", () => {
  let standIns: StandIns;
  let program: Program;
  const dataHome = mkdtempSync(join(tmpdir(), "norb-e2e-"));
  const location = join(dataHome, "work");
  const seeded: Record<string, Project> = {};

  const session = () => program.session;

  async function launch(): Promise<void> {
    program = await Program.launch({ dataHome });
    // The user waits for the loading screen to give way to the project list.
    await session().waitFor(
      "return !!document.querySelector('.sidebar-project') && !document.querySelector('[data-testid=loading-screen]')",
    );
  }

  const waitFor = (script: string) => session().waitFor(script);
  const dialogOpen = (label: string) =>
    waitFor(`return !!document.querySelector('${dialog(label)}')`);
  const noDialog = () => waitFor("return !document.querySelector('[role=dialog]')");
  const selectedRow = () =>
    session().execute<string | null>(
      "const r = document.querySelector('.sidebar-project.is-active'); return r && r.querySelector('.sidebar-item__label > span').textContent;",
    );

  /** What the newest Engine connection last said in `project_switch`. */
  async function lastSwitch(): Promise<unknown> {
    return until(async () => {
      const { connections } = await standIns.engineControl<Received>("received");
      const messages = connections.at(-1)?.messages ?? [];
      return messages.filter((m) => m.type === "project_switch").at(-1)?.data;
    }, "a project_switch");
  }

  async function newestConnectionId(): Promise<number> {
    const { connections } = await standIns.engineControl<Received>("received");
    return connections.at(-1)?.id ?? 0;
  }

  /** The `project_switch` messages of the first connection opened after `id`, once it sent one. */
  function switchesAfter(id: number): Promise<Array<{ type: string; data?: unknown }>> {
    return until(async () => {
      const { connections } = await standIns.engineControl<Received>("received");
      const fresh = connections.find((c) => c.id > id);
      const switches = fresh?.messages.filter((m) => m.type === "project_switch") ?? [];
      return switches.length > 0 ? switches : undefined;
    }, `a connection after ${id} with project_switch`);
  }

  async function openMenu(name: string, item: string): Promise<void> {
    await session().click(`${row(name)}//button[@aria-label='More actions for ${name}']`);
    await session().click(`//button[@role='menuitem'][${xpathText(item)}]`);
  }

  beforeAll(async () => {
    standIns = await StandIns.start();
    await standIns.signIn(dataHome);
    for (const name of ["Gamma", "Beta", "Delta"]) seeded[name] = await seedProject(name);
    await standIns.engineControl(`projects/${seeded.Beta?.id}/developed`, { developed: true });
    await launch();
  });

  afterAll(async () => {
    try {
      await program?.quit();
    } finally {
      await standIns?.stop();
      rmSync(dataHome, { recursive: true, force: true });
    }
  });

  it("creates a project, and for a clashing name takes the proposed free one", async () => {
    await session().click(".new-project");
    await dialogOpen("Create New Project");
    await session().type("input[placeholder='My Web App']", "Shop");
    await session().type("input[placeholder='/home/user/Projects']", location);
    await waitFor(
      `return document.querySelector('.project-field__preview')?.textContent === ${JSON.stringify(`${location}/Shop`)}`,
    );
    await waitFor(
      `return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Create Project' && !b.disabled)`,
    );
    await session().click(button("Create Project"));
    await noDialog();
    expect(await selectedRow()).toBe("Shop");

    await session().click(".new-project");
    await dialogOpen("Create New Project");
    await session().type("input[placeholder='My Web App']", "shop");
    await waitFor(
      "return document.querySelector('.project-field__message')?.textContent === 'A project with this name already exists, try shop-1 instead?'",
    );
    await session().click(".project-field__chip");
    expect(
      await session().execute(
        "return document.querySelector('input[placeholder=\"My Web App\"]').value",
      ),
    ).toBe("shop-1");
    await session().type("input[placeholder='/home/user/Projects']", location);
    await waitFor(
      `return [...document.querySelectorAll('button')].some((b) => b.textContent === 'Create Project' && !b.disabled)`,
    );
    await session().click(button("Create Project"));
    await noDialog();
    expect(await selectedRow()).toBe("shop-1");

    const created = (await engineProjects()).filter((p) => p.name.toLowerCase().startsWith("shop"));
    expect(created.map((p) => [p.name, p.path]).sort()).toEqual([
      ["Shop", `${location}/Shop`],
      ["shop-1", `${location}/shop-1`],
    ]);
    expect(await lastSwitch()).toEqual({
      project_id: created.find((p) => p.name === "shop-1")?.id,
    });
  });

  it("edits a project's icon through the icon picker", async () => {
    await openMenu("Gamma", "Edit Project Details");
    await dialogOpen("Edit Project Details");
    await session().click(button("Change Icon"));
    await dialogOpen("Choose an Icon");
    await session().type("input[placeholder='Search icons...']", "rock");
    await session().click("[role=dialog][aria-label='Choose an Icon'] button[aria-label='Rocket']");
    await waitFor(`return !document.querySelector('${dialog("Choose an Icon")}')`);
    expect(
      await session().execute(
        `return document.querySelector('${dialog("Edit Project Details")}').innerText.includes('Rocket')`,
      ),
    ).toBe(true);
    await session().click(button("Save Changes"));
    await noDialog();
    const gamma = (await engineProjects()).find((p) => p.id === seeded.Gamma?.id);
    expect(gamma).toMatchObject({ name: "Gamma", icon: "Rocket" });
    await waitFor(
      `return !!document.evaluate(${JSON.stringify(`${row("Gamma")}//*[contains(@class,'lucide-rocket')]`)}, document, null, 9, null).singleNodeValue`,
    );
  });

  it("restores the selected project after a restart and sends it again on every reconnect", async () => {
    const shop1 = (await engineProjects()).find((p) => p.name === "shop-1");
    const switchTo = { type: "project_switch", data: { project_id: shop1?.id } };

    const beforeRestart = await newestConnectionId();
    await program.quit({ keepData: true });
    await launch();
    await waitFor("return !!document.querySelector('.sidebar-project.is-active')");
    expect(await selectedRow()).toBe("shop-1");
    expect(await switchesAfter(beforeRestart)).toEqual([switchTo]);

    const beforeDrop = await newestConnectionId();
    await standIns.engineControl("disconnect", {});
    expect(await switchesAfter(beforeDrop)).toEqual([switchTo]);
  });

  async function confirmDeletion(name: string): Promise<void> {
    await openMenu(name, "Delete");
    await dialogOpen("Delete Project");
    await session().click(button("Yes, I am sure"));
    await session().type(`input[placeholder='${name}']`, name.toLowerCase());
    await session().type(`input[placeholder='${name}']`, Keys.enter);
  }

  async function expectGone(name: string): Promise<void> {
    await noDialog();
    expect(
      await session().execute(
        `return !!document.evaluate(${JSON.stringify(row(name))}, document, null, 9, null).singleNodeValue`,
      ),
    ).toBe(false);
    expect((await engineProjects()).map((p) => p.name)).not.toContain(name);
  }

  it("deletes the selected project after a final confirmation and clears the selection", async () => {
    await session().click(row("Gamma"));
    await until(
      async () => ((await selectedRow()) === "Gamma" ? true : undefined),
      "Gamma selected",
    );
    await confirmDeletion("Gamma");
    await waitFor("return document.body.innerText.includes('Confirm deletion one more time.')");
    await session().click(button("Delete Project"));
    await expectGone("Gamma");
    expect(await selectedRow()).toBeNull();
    expect(
      await session().execute("return localStorage.getItem('norb_selected_project_id')"),
    ).toBeNull();
    expect(await session().execute("return document.body.innerText")).toContain(
      "Select or create a project to begin.",
    );
  });

  it("deletes a developed project with the e-mailed code: a wrong one typed, the right one pasted", async () => {
    await confirmDeletion("Beta");
    await waitFor(
      "return document.body.innerText.includes('we have sent you a verification code to')",
    );
    const { codes } = await standIns.engineControl<{ codes: Record<string, string> }>(
      "delete-codes",
    );
    const code = codes[seeded.Beta?.id ?? ""] ?? "";
    expect(code).toMatch(/^\d{4}$/);
    const wrong = `${(Number(code[0]) + 1) % 10}${code.slice(1)}`;

    // The first box takes the focus shortly after the screen shows; typing goes on from there.
    await waitFor("return document.activeElement?.getAttribute('aria-label') === 'Code digit 1'");
    await session().type("input[aria-label='Code digit 1']", wrong);
    await waitFor("return !!document.querySelector('.delete-code.is-incorrect')");
    expect(
      await session().execute(
        "return [...document.querySelectorAll('.delete-code input')].map((b) => b.value).join('')",
      ),
    ).toBe(wrong);

    await session().executeAsync(invokeScript, [
      "clipboard_write_text",
      { text: `${code.slice(0, 2)}-${code.slice(2)}` },
    ]);
    await session().type("input[aria-label='Code digit 1']", `${Keys.control}v${Keys.release}`);
    await waitFor("return !!document.querySelector('.delete-code.is-correct')");
    await session().click(`${dialog("Delete Project")} .is-danger`);
    await expectGone("Beta");
  });

  it("deletes a project at once when the Engine says so", async () => {
    await standIns.engineControl("delete-at-once", { enabled: true });
    await confirmDeletion("Delta");
    await expectGone("Delta");
    await standIns.engineControl("delete-at-once", { enabled: false });
  });
});
