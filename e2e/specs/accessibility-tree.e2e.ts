// The accessibility tree the program's main window exposes on the AT-SPI bus, the bus a Linux
// screen reader reads: the roles, names, states and live regions that WebKit makes of the page.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { AccessibilityBus, allNodes, find, findAll, type AxNode } from "../lib/accessibilityTree";
import { createProject, launchSignedIn, openProject, sendMessage } from "../lib/chat";
import { ensureDisplay, freePort, Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";

afterAll(() => stopDisplay());

/** Role and name of each node, for a failure message that shows what is there. */
const outline = (tree: AxNode) =>
  allNodes(tree)
    .filter((node) => node.name !== "")
    .map((node) => `${node.role} "${node.name}"`)
    .join(" | ");

describe("accessibility tree of the main window", () => {
  let bus: AccessibilityBus;
  let standIns: StandIns | undefined;
  let program: Program | undefined;

  beforeAll(async () => {
    await ensureDisplay();
    bus = await AccessibilityBus.start();
  });
  /** The stand-ins, started on first use. */
  const running = async () =>
    (standIns ??= await StandIns.start({ engineEnv: { SIM_PACE_MS: "5" } }));
  afterAll(async () => {
    await program?.quit();
    await standIns?.stop();
    bus?.stop();
  });

  it("exposes only the loading screen while it covers the program", async () => {
    // With no Engine to connect to, the loading screen stays up.
    const nobody = String(await freePort());
    program = await Program.launch({ env: { ...bus.programEnv, NORB_ENGINE_PORT: nobody } });
    await program.session.waitFor(
      "return !!document.querySelector('[data-testid=main-app]') && !!document.querySelector('[data-testid=loading-screen]')",
    );
    const tree = await bus.until(
      (now) => (find(now, "image", "NORB") ? now : undefined),
      "the loading screen in the tree",
    );
    expect(find(tree, "push button", "New Project"), outline(tree)).toBeUndefined();
    expect(findAll(tree, "landmark", /sidebar/)).toEqual([]);
    await program.quit();
    program = undefined;
  });

  it("says the sign-in button opens the browser, and that it did", async () => {
    await running();
    program = await Program.launch({ env: bus.programEnv });
    await program.session.waitFor(
      "return !!document.querySelector('[data-testid=left-sidebar]') && !document.querySelector('[data-testid=loading-screen]')",
    );
    const tree = await bus.until(
      (now) => (find(now, "push button", "Sign Up / Sign In") ? now : undefined),
      "the sign-in button",
    );
    expect(find(tree, "push button", "Sign Up / Sign In")?.description).toBe(
      "Opens the sign-in page in your browser.",
    );
    await program.session.click("//button[normalize-space()='Sign Up / Sign In']");
    await bus.until(
      (now) =>
        findAll(now, "status bar").some(
          (status) => status.text === "The sign-in page opened in your browser.",
        ) || undefined,
      "the note that the page opened",
    );
    await program.quit();
    program = undefined;
  });

  it("names the sidebars, their views as tabs, task boxes and the account menu", async () => {
    await createProject(await running(), "Tree");
    program = await launchSignedIn(await running(), bus.programEnv);
    await openProject(program, "Tree");
    const engine = await running();
    await engine.engineControl("scenario", {
      scenario: {
        steps: [
          { do: "agent_start" },
          { do: "say", text: "The plan:\n\n- [x] Data model\n- [ ] Screens" },
          { do: "agent_done" },
        ],
      },
    });
    await sendMessage(program, "plan it");
    await program.session.waitFor(
      "return document.querySelectorAll('.message-row input[type=checkbox]').length === 2 && !document.querySelector('[role=log][aria-busy=true]')",
      20_000,
    );
    // The settled reply is announced once, whole.
    const tree = await bus.until(
      (now) =>
        findAll(now, "status bar").some((s) => s.text === "The plan: Data model Screens")
          ? now
          : undefined,
      "the reply's announcement",
    );
    const sidebars = findAll(tree, "landmark", /sidebar/).map((node) => node.name);
    expect(sidebars, outline(tree)).toEqual(["Projects sidebar", "Workspace sidebar"]);
    expect(findAll(tree, "push button", /^Collapse .*sidebar$/).map((b) => b.name)).toEqual([
      "Collapse projects sidebar",
      "Collapse workspace sidebar",
    ]);

    const tabs = find(tree, "page tab list", "Sidebar views");
    expect(
      tabs?.children.map((tab) => [tab.role, tab.name, tab.states.includes("selected")]),
    ).toEqual([
      ["page tab", "Milestones", true],
      ["page tab", "Secrets", false],
      ["page tab", "Config", false],
    ]);
    expect(find(tree, "scroll pane", "Milestones")?.attributes["computed-role"]).toBe("tabpanel");

    // The messages are not read out as they change; the announcement above is.
    expect(find(tree, "log", "Messages")?.attributes.live).toBe("off");
    expect(
      findAll(tree, "check box").map((box) => [box.name, box.states.includes("checked")]),
    ).toEqual([
      ["Data model", true],
      ["Screens", false],
    ]);
    expect(find(tree, "push button", "More actions for Tree")).toBeDefined();

    expect(
      allNodes(tree).find((node) => node.attributes.haspopup === "menu" && /demo/.test(node.name))
        ?.name,
    ).toBe("demo");
    await program.session.click(".account-button");
    const menu = await bus.until((now) => find(now, "menu", "Account"), "the account menu");
    expect(
      menu.children.filter((item) => item.role === "menu item").map((item) => item.name),
    ).toEqual(["Settings", "Usage & Billing", "About", "Log out"]);
    await program.session.click(".account-button");

    await program.session.click("//button[@role='tab'][normalize-space()='Config']");
    await bus.until(
      (now) => (find(now, "page tab", "Config")?.states.includes("selected") ? true : undefined),
      "the Config tab selected",
    );
  });

  it("names the new-project fields by their labels alone and marks the required ones", async () => {
    await program!.session.click(".new-project");
    const dialog = await bus.until(
      (now) => find(now, "dialog", "Create New Project"),
      "the new-project dialog",
    );
    const fields = findAll(dialog, "entry").map((entry) => [
      entry.name,
      entry.states.includes("required"),
    ]);
    expect(fields).toEqual([
      ["Project Name", true],
      ["Project Description", false],
      ["Location", true],
    ]);
    expect(findAll(dialog, "push button").map((button) => button.name)).toEqual([
      "Browse",
      "Cancel",
      "Create Project",
    ]);
    // What the dialog covers is not read.
    const tree = await bus.tree();
    expect(find(tree, "push button", "New Project")).toBeUndefined();
  });
});
