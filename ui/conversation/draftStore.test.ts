import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DRAFTS_KEY, emptyDrafts, loadDrafts, useDraftStore } from "./draftStore";

const stored = () => JSON.parse(localStorage.getItem(DRAFTS_KEY) ?? "null") as unknown;

beforeEach(() => {
  vi.useFakeTimers();
  useDraftStore.setState({ drafts: emptyDrafts() });
});

afterEach(() => {
  vi.runOnlyPendingTimers();
  vi.useRealTimers();
});

describe("DraftStore", () => {
  it("writes 200 ms after the last change, and at once on flush", () => {
    const drafts = useDraftStore.getState();
    drafts.setChatText("p1", "hel");
    vi.advanceTimersByTime(150);
    drafts.setChatText("p1", "hello");
    vi.advanceTimersByTime(199);
    expect(stored()).toBeNull();
    vi.advanceTimersByTime(1);
    expect(stored()).toMatchObject({ chatText: { p1: "hello" } });

    drafts.setChatText("p2", "other");
    drafts.flush();
    expect(stored()).toMatchObject({ chatText: { p1: "hello", p2: "other" } });
  });

  it("writes at once when the page goes away (a reload, not only a close)", () => {
    localStorage.removeItem(DRAFTS_KEY);
    useDraftStore.getState().setDesignerText("p1", "last burst");
    window.dispatchEvent(new Event("pagehide"));
    expect(stored()).toMatchObject({ designerText: { p1: "last burst" } });
  });

  it.each([
    ["not JSON", "{oops"],
    ["a list", "[1,2]"],
    ["a number", "5"],
  ])("starts empty when the stored value is %s", (_name, raw) => {
    localStorage.setItem(DRAFTS_KEY, raw);
    expect(loadDrafts()).toEqual(emptyDrafts());
  });

  it("keeps readable fields of a partly damaged record", () => {
    localStorage.setItem(DRAFTS_KEY, JSON.stringify({ chatText: { p: "x" }, questions: 7 }));
    expect(loadDrafts()).toEqual({ ...emptyDrafts(), chatText: { p: "x" } });
  });

  it("stores attachments without their preview handles and drops empty entries", () => {
    const drafts = useDraftStore.getState();
    const image = {
      filename: "a.png",
      path: "/u/a.png",
      media_type: "image/png",
      kind: "image" as const,
    };
    drafts.setChatAttachments("p1", [{ ...image, preview: "blob:1" } as typeof image]);
    expect(useDraftStore.getState().getChatAttachments("p1")).toEqual([image]);
    drafts.setChatAttachments("p1", []);
    drafts.setChatText("p1", "");
    expect(useDraftStore.getState().raw().chatAttachments).toEqual({});
    expect(useDraftStore.getState().raw().chatText).toEqual({});
  });

  it("removes an answer draft with nothing in it, and whole batches on clear", () => {
    const drafts = useDraftStore.getState();
    drafts.setQuestionDraft("b1", "q1", { selected: ["A"], text: "", note: "" });
    drafts.setQuestionDraft("b1", "q2", { selected: [], text: "", note: "why" });
    drafts.setQuestionDraft("b1", "q1", { selected: [], text: "", note: "" });
    expect(useDraftStore.getState().raw().questions).toEqual({
      b1: { q2: { selected: [], text: "", note: "why" } },
    });
    drafts.clearQuestionBatch("b1");
    expect(useDraftStore.getState().raw().questions).toEqual({});
  });

  it("clears a project's chat and designer drafts only", () => {
    const drafts = useDraftStore.getState();
    drafts.setChatText("p1", "a");
    drafts.setDesignerText("p1", "b");
    drafts.setChatStashes("p1", [{ text: "s", attachments: [] }, null, null]);
    drafts.setChatText("p2", "keep");
    drafts.setQuestionDraft("b", "q", { selected: [], text: "t", note: "" });
    drafts.clearForProject("p1");
    const raw = useDraftStore.getState().raw();
    expect(raw.chatText).toEqual({ p2: "keep" });
    expect(raw.designerText).toEqual({});
    expect(raw.chatStashes).toEqual({});
    expect(raw.questions).toEqual({ b: { q: { selected: [], text: "t", note: "" } } });
  });
});
