import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetEngineState } from "../../engine/testSupport";
import { useDevStore } from "../devStore";
import { ACTIVITY_PAGE, ActivityPane, CodePane } from "./DockPanes";

const code = () => screen.getByTestId("dev-code").textContent ?? "";
const file = (lines: number, tag: string) =>
  Array.from({ length: lines }, (_, i) => `const ${tag}${i} = ${i};`).join("\n");

beforeEach(() => {
  // The view is rebuilt by the clock the page reads (performance.now), so it is faked too.
  vi.useFakeTimers({
    toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "performance"],
  });
  resetEngineState();
  useDevStore.setState({ devCurrentFile: { name: "a.ts", language: "typescript" } });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("the Code tab", () => {
  it("shows what was written before it was shown at once, and reveals only what comes after", () => {
    const written = file(3000, "a");
    useDevStore.setState({ devCodeContent: written, devCodeStreaming: true });
    const first = render(<CodePane />);
    // The live end, not the file's top typed out again.
    expect(code()).toContain("const a2999 = 2999;");
    act(() => useDevStore.setState({ devCodeContent: `${written}\nconst tail = 1;` }));
    expect(code()).not.toContain("const tail = 1;");
    act(() => vi.advanceTimersByTime(1000));
    expect(code()).toContain("const tail = 1;");

    // Away and back: still at the end.
    first.unmount();
    render(<CodePane />);
    expect(code()).toContain("const tail = 1;");

    // A new file is new content: its reveal starts from its beginning.
    act(() => useDevStore.setState({ devCodeContent: file(50, "b") }));
    expect(code()).not.toContain("const b49 = 49;");
    act(() => vi.advanceTimersByTime(5000));
    expect(code()).toContain("const b49 = 49;");
  });
});

describe("the Activity tab over a long run", () => {
  it("draws the newest page and brings the earlier entries back a page at a time", () => {
    for (let i = 0; i < ACTIVITY_PAGE + 50; i += 1) {
      useDevStore.getState().addDevActivity({
        id: `a${i}`,
        toolName: "Read",
        label: `Read file${i}.ts`,
        timestamp: i,
        status: "done",
      });
    }
    render(<ActivityPane />);
    const rows = () => screen.getByTestId("dev-activities").children;
    expect(rows()).toHaveLength(ACTIVITY_PAGE);
    act(() => screen.getByRole("button", { name: "50 earlier entries" }).click());
    expect(rows()).toHaveLength(ACTIVITY_PAGE + 50);
    expect(rows()[0]?.textContent).toContain("file0.ts");
  });
});
