import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

type StoreModule = typeof import("./terminalStore");

/** A fresh load of the store in the window `label` over whatever storage holds. */
async function loadStore(label = "main"): Promise<StoreModule> {
  vi.resetModules();
  const host = await import("./host");
  host.setHostTransportForTesting({
    isNative: false,
    windowLabel: label,
    invoke: () => Promise.reject(new Error("no host")),
  });
  return import("./terminalStore");
}

function layout(groups: Array<[string, string[]]>) {
  return {
    projectId: "p",
    byProject: {
      p: {
        open: true,
        activeGroupId: groups[0]?.[0] ?? null,
        activePaneId: groups[0]?.[1][0] ?? null,
        groups: groups.map(([id, panes]) => ({
          id,
          title: `Terminal ${id.slice(6)}`,
          panes: panes.map((pane) => ({ id: pane, flex: 1 })),
        })),
      },
    },
  };
}

let mod: StoreModule;
const value = () => mod.useTerminalStore.getState().byProject.p;
const actions = () => mod.useTerminalStore.getState();

beforeEach(async () => {
  localStorage.clear();
  mod = await loadStore();
  actions().loadForProject("p");
});

afterEach(() => localStorage.clear());

describe("terminal layout", () => {
  it.each([
    [
      "the only pane closes the panel",
      [["group-1", ["pane-1"]]],
      "pane-1",
      "pane-1",
      null,
      null,
      false,
    ],
    [
      "the active second pane of three hands over to the group's first",
      [["group-1", ["pane-1", "pane-2", "pane-3"]]],
      "pane-2",
      "pane-2",
      "group-1",
      "pane-1",
      true,
    ],
    [
      "the last pane of the active group makes the last group active",
      [
        ["group-1", ["pane-1"]],
        ["group-2", ["pane-2"]],
        ["group-3", ["pane-3", "pane-4"]],
      ],
      "pane-1",
      "pane-1",
      "group-3",
      "pane-3",
      true,
    ],
  ] as const)("killing %s", async (_, groups, active, killed, group, pane, open) => {
    localStorage.setItem(
      "norb_terminals",
      JSON.stringify(layout(groups.map(([g, p]) => [g, [...p]]))),
    );
    mod = await loadStore();
    actions().loadForProject("p");
    const activeGroup = groups.find(([, panes]) =>
      (panes as readonly string[]).includes(active),
    )?.[0];
    actions().focusPane(activeGroup ?? "", active);
    actions().killPane(killed);
    expect(value()).toMatchObject({ activeGroupId: group, activePaneId: pane, open });
  });

  it.each([
    ["killed in this window", true],
    ["left behind by an earlier run", false],
  ])("a new pane never shows the saved text of a pane %s that had its id", async (_, killHere) => {
    actions().openPanel({ cwd: "/w" });
    actions().splitActive("/w");
    actions().addTerminal("/w");
    localStorage.setItem(
      "norb_terminal_scrollback",
      JSON.stringify({ "pane-1": "one", "pane-3": "three" }),
    );
    if (killHere) {
      mod = await loadStore();
      actions().loadForProject("p");
    }
    actions().killPane("pane-3");
    if (!killHere) {
      // The kill happened before the text was dropped, e.g. the window died.
      localStorage.setItem(
        "norb_terminal_scrollback",
        JSON.stringify({ "pane-1": "one", "pane-3": "three" }),
      );
    }
    mod = await loadStore();
    actions().loadForProject("p");
    actions().addTerminal("/w");
    const newPane = value()?.groups.at(-1)?.panes[0]?.id ?? "";
    const { savedScrollback } = await import("./terminalScrollback");
    expect(savedScrollback(newPane)).toBeUndefined();
    expect(savedScrollback("pane-1")).toBe("one");
  });

  it("keeps split sizes and the active pane across a reload, with flex never below 0.15", async () => {
    actions().openPanel({ cwd: "/w" });
    actions().splitActive("/w");
    actions().setSplitFlex("group-1", "pane-1", 1.9, "pane-2", 0.05);
    actions().focusPane("group-1", "pane-1");
    mod = await loadStore();
    expect(mod.useTerminalStore.getState().byProject.p).toMatchObject({
      open: true,
      activeGroupId: "group-1",
      activePaneId: "pane-1",
      groups: [
        {
          panes: [
            { id: "pane-1", flex: 1.9 },
            { id: "pane-2", flex: 0.15 },
          ],
        },
      ],
    });
  });

  it("stores the agent instance as the active group's pane, so a reload shows that group", async () => {
    actions().openPanel({ cwd: "/w" });
    actions().addTerminal("/w");
    actions().focusAgentInstance();
    mod = await loadStore();
    expect(mod.useTerminalStore.getState().byProject.p).toMatchObject({
      activeGroupId: "group-2",
      activePaneId: "pane-2",
    });
  });

  it("lets only the main window write the layout and prune saved screen text", async () => {
    actions().openPanel({ cwd: "/w" });
    const before = localStorage.getItem("norb_terminals");
    localStorage.setItem("norb_terminal_scrollback", JSON.stringify({ "pane-9": "old" }));
    // The versions window loads the layout, then follows the agents as the dispatcher tells it.
    mod = await loadStore("versions");
    actions().loadForProject("p");
    actions().focusAgentInstance();
    actions().clearAgentFocus();
    actions().addTerminal("/w");
    expect(localStorage.getItem("norb_terminals")).toBe(before);
    expect(JSON.parse(localStorage.getItem("norb_terminal_scrollback") ?? "{}")).toEqual({
      "pane-9": "old",
    });
  });

  it("runs a command in a new active group that remembers it for the pane's shell", () => {
    actions().runCommand("npm test", "/w");
    const group = value()?.groups[0];
    expect(value()).toMatchObject({ open: true, activeGroupId: group?.id });
    expect(group?.panes[0]).toMatchObject({ cwd: "/w", initialCommand: "npm test" });
  });
});
