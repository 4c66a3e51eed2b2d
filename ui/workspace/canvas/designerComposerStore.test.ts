import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConnectionStore } from "../../engine/connectionStore";
import { dispatch } from "../../engine/dispatcher";
import { setCurrentSocket } from "../../engine/socket";
import { recordingSocket, resetEngineState } from "../../engine/testSupport";
import { useAuthStore } from "../../platform/authStore";
import { useDesignerConversationStore } from "../../conversation/designerConversationStore";
import { useCanvasStore } from "../canvasStore";
import { NOT_CONNECTED_NOTICE } from "../../conversation/composerStore";
import {
  DRAWING_FRESH_MS,
  resetDesignerComposer,
  useDesignerComposerStore,
} from "./designerComposerStore";

interface Frame {
  type: string;
  data: Record<string, unknown>;
}

let sent: Frame[];
const composer = () => useDesignerComposerStore.getState();
const chat = () => useDesignerConversationStore.getState();
const designerFrames = () => sent.filter((f) => f.type === "designer_message");
const texts = () =>
  chat().messages.flatMap((m) => m.blocks.flatMap((b) => (b.type === "text" ? [b.content] : [])));

beforeEach(() => {
  vi.useFakeTimers();
  resetEngineState();
  resetDesignerComposer();
  useCanvasStore.getState().clear();
  sent = [];
  setCurrentSocket(recordingSocket(sent));
  useAuthStore.setState({ user: { id: "u", email: "demo@norb.test" } as never });
  useConnectionStore.setState({ connected: true });
  composer().loadProject("p1");
});
afterEach(() => {
  setCurrentSocket(null);
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function type(text: string) {
  composer().editorChanged(text);
}

describe("designer composer", () => {
  it("takes a message stopped right after its answer starts back into the composer", async () => {
    useCanvasStore
      .getState()
      .requestLink({ name: "hero", norbId: "hero", selector: "#h", snippet: "" });
    type("make ⟦hero⟧ bigger");
    expect(await composer().send()).toBe(true);
    expect(designerFrames()[0]?.data).toMatchObject({
      text: "make ⟦hero⟧ bigger",
      tags: [{ name: "hero", norb_id: "hero", selector: "#h", snippet: "" }],
    });
    const id = designerFrames()[0]?.data.message_id;
    dispatch({ type: "agent_start", agent: "designer", data: { agent: "designer" } });
    dispatch({ type: "token", agent: "designer", data: { text: "Sure" } });
    vi.advanceTimersByTime(300);
    composer().stop();
    expect(composer().text).toBe("make ⟦hero⟧ bigger");
    expect(useCanvasStore.getState().linkedTags.map((t) => t.name)).toEqual(["hero"]);
    expect(chat().messages).toEqual([]);
    expect(sent).toContainEqual({
      type: "cancel",
      data: { agent: "designer", delete_message_id: id },
    });
    dispatch({ type: "token", agent: "designer", data: { text: "late" } });
    expect(chat().messages).toEqual([]);
  });

  it("only stops the designer once its answer has streamed for a while", async () => {
    type("hello");
    await composer().send();
    dispatch({ type: "agent_start", agent: "designer", data: { agent: "designer" } });
    dispatch({ type: "token", agent: "designer", data: { text: "Working" } });
    vi.advanceTimersByTime(2000);
    composer().stop();
    expect(composer().text).toBe("");
    expect(texts()).toEqual(["hello", "Working"]);
    expect(sent.at(-1)).toEqual({ type: "cancel", data: { agent: "designer" } });
  });

  it("keeps the text when the link is down", async () => {
    useConnectionStore.setState({ connected: false });
    type("keep me");
    expect(await composer().send()).toBe(false);
    expect(composer().text).toBe("keep me");
    expect(composer().notice).toBe(NOT_CONNECTED_NOTICE);
    expect(designerFrames()).toEqual([]);
  });

  it("a stop while the capture is pending aborts the send and restores it", async () => {
    useCanvasStore
      .getState()
      .setCaptureInkComposite(() => new Promise<Blob | null>(() => undefined));
    type("wait for it");
    const sending = composer().send();
    await Promise.resolve();
    expect(texts()).toEqual(["wait for it"]);
    composer().stop();
    expect(await sending).toBe(false);
    expect(composer().text).toBe("wait for it");
    expect(chat().messages).toEqual([]);
    expect(sent).toEqual([]);
    expect(composer().sendLock).toBe(false);
  });

  it.each([
    ["a fresh drawing goes as a visible image", 1000, { hidden: undefined, prefix: "ink-" }],
    [
      "an old drawing gives way to a hidden snapshot",
      DRAWING_FRESH_MS + 1,
      { hidden: true, prefix: "canvas-" },
    ],
  ])("%s", async (_name, age, expected) => {
    const uploads: string[] = [];
    vi.stubGlobal("fetch", async (_url: string, init: { body: FormData }) => {
      const file = init.body.get("file") as File;
      uploads.push(file.name);
      return new Response(
        JSON.stringify({ filename: file.name, path: `/up/${file.name}`, media_type: "image/png" }),
        { status: 200 },
      );
    });
    const canvas = useCanvasStore.getState();
    canvas.setCaptureInkComposite(async () => new Blob(["png"], { type: "image/png" }));
    canvas.addInkStroke({ id: "s", tool: "pen", color: "#4f7ef7", points: [0, 0, 5, 5] });
    vi.advanceTimersByTime(age);
    type("see the sketch");
    expect(await composer().send()).toBe(true);
    expect(uploads[0]?.startsWith(expected.prefix)).toBe(true);
    const attachment = (designerFrames()[0]?.data.attachments as Array<Record<string, unknown>>)[0];
    expect(attachment?.hidden).toBe(expected.hidden);
    const shownBlocks = chat().messages[0]?.blocks.map((b) => b.type);
    expect(shownBlocks).toEqual(expected.hidden ? ["text"] : ["text", "image"]);
  });
});
