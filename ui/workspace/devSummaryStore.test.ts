import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  PERSIST_DEBOUNCE_MS,
  PREVIEW_MAX_CHARS,
  PREVIEW_TIMEOUT_MS,
  SUMMARY_KEY_PREFIX,
  useDevSummaryStore,
  type ChangedFile,
} from "./devSummaryStore";

const sendDevFileReadRequest = vi.hoisted(() => vi.fn());
vi.mock("../engine/outbound", () => ({ sendDevFileReadRequest }));

const initial = useDevSummaryStore.getState();
const summary = () => useDevSummaryStore.getState();
const stored = (id: string) => JSON.parse(localStorage.getItem(SUMMARY_KEY_PREFIX + id) ?? "null");
const file = (path: string, change: Partial<ChangedFile> = {}): ChangedFile => ({
  path,
  name: path.split("/").pop() ?? path,
  ext: "",
  added: 1,
  removed: 0,
  status: "added",
  agent: "dev",
  ...change,
});

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.clearAllMocks();
  localStorage.clear();
  useDevSummaryStore.setState(initial, true);
});

describe("the stored summary", () => {
  it("writes a burst of live results once, after they pause", () => {
    summary().loadForProject("p1");
    summary().startSession();
    expect(stored("p1")).toEqual({ visible: true, files: [], agents: ["dev"] });
    const write = vi.spyOn(Storage.prototype, "setItem");
    for (let i = 0; i < 50; i++) summary().upsertFile(file(`src/f${i}.ts`));
    summary().addAgent("main");
    expect(write).not.toHaveBeenCalled();
    vi.advanceTimersByTime(PERSIST_DEBOUNCE_MS);
    expect(write).toHaveBeenCalledTimes(1);
    expect(stored("p1").files).toHaveLength(50);
    expect(stored("p1").agents).toEqual(["dev", "main"]);
  });

  it("keeps a waiting write with its own project when the project changes", () => {
    summary().loadForProject("p1");
    summary().upsertFile(file("a.ts"));
    summary().loadForProject("p2");
    expect(stored("p1").files.map((f: ChangedFile) => f.path)).toEqual(["a.ts"]);
    vi.advanceTimersByTime(PERSIST_DEBOUNCE_MS);
    expect(stored("p2")).toBeNull();
  });

  it("comes back after a restart as it was, not live and folded, leaving out broken entries", () => {
    localStorage.setItem(
      SUMMARY_KEY_PREFIX + "p1",
      JSON.stringify({
        visible: true,
        files: [file("src/a.ts", { status: "modified" }), { path: 3 }, "x"],
        agents: ["dev", 7],
      }),
    );
    useDevSummaryStore.setState({ live: true, expanded: true });
    summary().loadForProject("p1");
    expect(summary()).toMatchObject({
      visible: true,
      live: false,
      expanded: false,
      agents: ["dev"],
    });
    expect(summary().files).toEqual([file("src/a.ts", { status: "modified" })]);
    localStorage.setItem(SUMMARY_KEY_PREFIX + "p2", "{not json");
    summary().loadForProject("p2");
    expect(summary()).toMatchObject({ visible: false, files: [], agents: [] });
  });

  it("a write then an edit of one file stays one row; settling keeps known agents", () => {
    summary().loadForProject("p1");
    summary().startSession();
    summary().upsertFile(file("a.ts", { added: 10, agent: "main" }));
    summary().upsertFile(file("a.ts", { added: 2, removed: 1, status: "modified", agent: "main" }));
    expect(summary().files).toEqual([
      file("a.ts", { added: 2, removed: 1, status: "modified", agent: "main" }),
    ]);
    summary().settleSession([
      { path: "a.ts", added: 3, removed: 1, status: "modified" },
      { path: "b.ts", added: 0, removed: 9, status: "deleted" },
    ]);
    expect(summary().files.map((f) => [f.path, f.agent, f.status])).toEqual([
      ["a.ts", "main", "modified"],
      ["b.ts", "dev", "deleted"],
    ]);
    expect(summary().live).toBe(false);
    expect(stored("p1").files).toHaveLength(2);
  });
});

describe("previews", () => {
  it("asks once while loading; only the awaited path's answer opens", () => {
    summary().requestPreview("src/a.ts");
    summary().requestPreview("src/b.ts");
    expect(sendDevFileReadRequest.mock.calls).toEqual([["src/a.ts"]]);
    summary().receiveFileRead("src/b.ts", "late");
    expect(summary().preview).toBeNull();
    summary().receiveFileRead("src/a.ts", "const a = 1;");
    expect(summary()).toMatchObject({
      previewLoadingPath: null,
      preview: { name: "a.ts", content: "const a = 1;", truncated: false },
    });
  });

  it("a read that never answers frees the list after 15 s and its late answer is dropped", () => {
    summary().requestPreview("a.ts");
    vi.advanceTimersByTime(PREVIEW_TIMEOUT_MS);
    expect(summary().previewLoadingPath).toBeNull();
    summary().receiveFileRead("a.ts", "late");
    expect(summary().preview).toBeNull();
    summary().requestPreview("b.ts");
    expect(sendDevFileReadRequest).toHaveBeenLastCalledWith("b.ts");
  });

  it("cuts an overlong file and says it was cut", () => {
    summary().requestPreview("big.txt");
    summary().receiveFileRead("big.txt", "x".repeat(PREVIEW_MAX_CHARS + 5));
    expect(summary().preview?.content).toHaveLength(PREVIEW_MAX_CHARS);
    expect(summary().preview?.truncated).toBe(true);
    summary().requestPreview("cut-by-engine.txt");
    summary().receiveFileRead("cut-by-engine.txt", "abc", true);
    expect(summary().preview).toMatchObject({ truncated: true, shownPart: "the first 512 KB" });
  });
});
