import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useConnectionStore } from "../../engine/connectionStore";
import { dispatch } from "../../engine/dispatcher";
import { setCurrentSocket } from "../../engine/socket";
import { recordingSocket, resetEngineState } from "../../engine/testSupport";
import { useAuthStore } from "../../platform/authStore";
import { useDesignerConversationStore } from "../../conversation/designerConversationStore";
import { useCanvasStore } from "../canvasStore";
import { NOT_CONNECTED_NOTICE } from "../../conversation/composerStore";
import { useDraftStore } from "../../conversation/draftStore";
import { useProjectStore } from "../../platform/projectStore";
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
  // The composer first: a message it still waits on must not come back as the chat empties.
  resetDesignerComposer();
  resetEngineState();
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

  describe("keeps what the user wrote until the send has gone out", () => {
    /** A capture that answers when the test says so. */
    function heldCapture() {
      let answer: (blob: Blob | null) => void = () => undefined;
      useCanvasStore.getState().setCaptureInkComposite(
        () =>
          new Promise<Blob | null>((resolve) => {
            answer = resolve;
          }),
      );
      return (blob: Blob | null) => answer(blob);
    }
    function stubUpload() {
      vi.stubGlobal("fetch", async (_url: string, init: { body: FormData }) => {
        const file = init.body.get("file") as File;
        return new Response(
          JSON.stringify({
            filename: file.name,
            path: `/up/${file.name}`,
            media_type: "image/png",
          }),
          { status: 200 },
        );
      });
    }
    const drafts = () => useDraftStore.getState();

    it("gives the message back, merged with what was typed since, when the link drops during the capture", async () => {
      const answer = heldCapture();
      type("first thought");
      const sending = composer().send();
      await Promise.resolve();
      expect(composer().text).toBe("");
      // Held in the drafts meanwhile: a crash now loses nothing.
      expect(drafts().getDesignerText("p1")).toBe("first thought");
      type("second thought");
      expect(drafts().getDesignerText("p1")).toBe("first thought\nsecond thought");
      useConnectionStore.setState({ connected: false });
      setCurrentSocket(null);
      answer(null);
      expect(await sending).toBe(false);
      expect(composer().text).toBe("first thought\nsecond thought");
      expect(composer().notice).toBe(NOT_CONNECTED_NOTICE);
      expect(chat().messages).toEqual([]);
      expect(composer().sendLock).toBe(false);
      expect(designerFrames()).toEqual([]);
    });

    it("shows the message again when a new snapshot replaced the chat during the upload", async () => {
      const answer = heldCapture();
      stubUpload();
      type("hello");
      const sending = composer().send();
      await Promise.resolve();
      dispatch({ type: "project_state", data: { designer_messages: [] } });
      answer(new Blob(["png"], { type: "image/png" }));
      expect(await sending).toBe(true);
      expect(texts()).toEqual(["hello"]);
      expect(designerFrames()).toHaveLength(1);
      expect(drafts().getDesignerText("p1")).toBe("");
    });

    it("keeps text and attachments added while a drawing is captured", async () => {
      const answer = heldCapture();
      stubUpload();
      useCanvasStore
        .getState()
        .addInkStroke({ id: "s", tool: "pen", color: "#4f7ef7", points: [0, 0, 5, 5] });
      type("see the sketch");
      const sending = composer().send();
      await Promise.resolve();
      type("and another idea");
      await composer().addFiles([new File(["x"], "ref.png", { type: "image/png" })]);
      answer(new Blob(["png"], { type: "image/png" }));
      expect(await sending).toBe(true);
      expect(designerFrames()[0]?.data.text).toBe("see the sketch");
      expect(composer().text).toBe("and another idea");
      expect(composer().attachments.map((a) => a.filename)).toEqual(["ref.png"]);
      expect(drafts().getDesignerText("p1")).toBe("and another idea");
    });

    it("a take-back joins what was typed and attached since", async () => {
      stubUpload();
      type("make it blue");
      await composer().send();
      dispatch({ type: "agent_start", agent: "designer", data: { agent: "designer" } });
      type("and bigger");
      await composer().addFiles([new File(["x"], "ref.png", { type: "image/png" })]);
      composer().stop();
      expect(composer().text).toBe("make it blue\nand bigger");
      expect(composer().attachments.map((a) => a.filename)).toEqual(["ref.png"]);
      expect(chat().messages).toEqual([]);
    });

    it.each([
      { name: "comes back when the next snapshot lacks it", started: false },
      { name: "stays sent once the designer started answering", started: true },
    ])("a sent message $name", async ({ started }) => {
      type("did it arrive");
      expect(await composer().send()).toBe(true);
      if (started)
        dispatch({ type: "agent_start", agent: "designer", data: { agent: "designer" } });
      type("more");
      dispatch({ type: "project_state", data: { designer_messages: [] } });
      expect(composer().text).toBe(started ? "more" : "did it arrive\nmore");
      expect(composer().notice).toBe(started ? null : NOT_CONNECTED_NOTICE);
    });

    it("a project switch during a pending send leaves the tags with their project", async () => {
      heldCapture();
      useCanvasStore
        .getState()
        .requestLink({ name: "hero", norbId: "hero", selector: "#h", snippet: "" });
      useCanvasStore.getState().takeInserts();
      type("make ⟦hero⟧ bigger");
      void composer().send();
      await Promise.resolve();
      composer().loadProject("p2");
      expect(useCanvasStore.getState().linkedTags).toEqual([]);
      expect(composer().text).toBe("");
      expect(drafts().getDesignerText("p1")).toBe("make ⟦hero⟧ bigger");
      expect(drafts().getDesignerTags("p1")).toMatchObject([{ name: "hero" }]);
      composer().loadProject("p1");
      expect(composer().text).toBe("make ⟦hero⟧ bigger");
      expect(useCanvasStore.getState().linkedTags.map((t) => t.name)).toEqual(["hero"]);
    });
  });

  describe("tags", () => {
    const hero = { name: "hero", norbId: "h1", selector: "#hero", snippet: "<h1>" };
    const nav = { name: "nav", norbId: null, selector: "nav", snippet: "" };
    const linked = () => useCanvasStore.getState().linkedTags.map((t) => t.name);
    function draft(projectId: string, text: string, tags: unknown[]) {
      useDraftStore.getState().setDesignerText(projectId, text);
      useDraftStore.getState().setDesignerTags(projectId, tags);
    }

    it("drafted tags survive a restart: the first file list shown keeps them", async () => {
      composer().loadProject(null);
      draft("p1", "make ⟦hero⟧ bigger", [hero]);
      composer().loadProject("p1");
      useCanvasStore.getState().setDesignFiles([{ name: "home.html" }], "home.html");
      expect(linked()).toEqual(["hero"]);
      type("make ⟦hero⟧ much bigger");
      expect(useDraftStore.getState().getDesignerTags("p1")).toMatchObject([{ name: "hero" }]);
      expect(await composer().send()).toBe(true);
      expect(designerFrames()[0]?.data.tags).toEqual([
        { name: "hero", norb_id: "h1", selector: "#hero", snippet: "<h1>" },
      ]);
    });

    it("each project keeps its own tags across switches, even on a file of the same name", () => {
      const select = (id: string) => useProjectStore.getState().setSelectedProject(id);
      select("p1");
      draft("p2", "⟦nav⟧ darker", [nav]);
      useCanvasStore.getState().setDesignFiles([{ name: "home.html" }], "home.html");
      useCanvasStore.getState().requestLink(hero);
      useCanvasStore.getState().takeInserts();
      type("make ⟦hero⟧ bigger");
      select("p2");
      useCanvasStore.getState().setDesignFiles([{ name: "home.html" }], "home.html");
      expect(linked()).toEqual(["nav"]);
      expect(composer().text).toBe("⟦nav⟧ darker");
      select("p1");
      useCanvasStore.getState().setDesignFiles([{ name: "home.html" }], "home.html");
      expect(linked()).toEqual(["hero"]);
      expect(composer().text).toBe("make ⟦hero⟧ bigger");
    });

    it("showing another file takes the wiped tags' pills out of the composer", () => {
      useCanvasStore.getState().setDesignFiles([{ name: "home.html" }], "home.html");
      useCanvasStore.getState().requestLink(hero);
      useCanvasStore.getState().takeInserts();
      type("make ⟦hero⟧ bigger");
      useCanvasStore.getState().selectFile("about.html");
      expect(linked()).toEqual([]);
      expect(composer().text).toBe("make bigger");
      expect(useDraftStore.getState().getDesignerText("p1")).toBe("make bigger");
    });
  });
});
