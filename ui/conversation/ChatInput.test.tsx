import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useCallback, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from "vitest";
import { useConnectionStore } from "../engine/connectionStore";
import { dispatch } from "../engine/dispatcher";
import { SNAPSHOT_DELAY_MS } from "../engine/handlers/projectState";
import { setCurrentSocket, type EngineSocket } from "../engine/socket";
import { recordingSocket, resetEngineState } from "../engine/testSupport";
import { useAuthStore } from "../platform/authStore";
import { PlatformRoot } from "../platform/PlatformRoot";
import { useProjectStore } from "../platform/projectStore";
import { useCanvasStore } from "../workspace/canvasStore";
import { ContextMenu } from "../shell/ContextMenu";
import { usePreferenceStore } from "../shell/preferenceStore";
import { useContextFillStore } from "../workspace/contextFillStore";
import { ChatInput } from "./ChatInput";
import { MessageList } from "./MessageList";
import { usePreviewStore } from "./previewStore";
import { WikiLink } from "./WikiLink";
import { NOT_CONNECTED_NOTICE, useComposerStore } from "./composerStore";
import { useConversationStore } from "./conversationStore";
import { DRAFTS_KEY, emptyDrafts, loadDrafts, useDraftStore } from "./draftStore";
import { uploadFile } from "./upload";

vi.mock("./upload", () => ({
  uploadFile: vi.fn((_project: string, _file: Blob, name: string) =>
    Promise.resolve({ filename: name, path: `/uploads/${name}`, media_type: "image/png" }),
  ),
}));

const initialComposer = useComposerStore.getState();
let frames: Array<{ type: string; data?: Record<string, unknown> }>;

function openSocket(): EngineSocket {
  return recordingSocket(frames);
}

function field(): HTMLTextAreaElement {
  return screen.getByRole("textbox", { name: "Message" });
}

function type(text: string): void {
  fireEvent.change(field(), { target: { value: text } });
}

function ghostText(): string | null {
  return document.querySelector(".chat-input__ghost-rest")?.textContent ?? null;
}

beforeEach(() => {
  resetEngineState();
  useComposerStore.setState(initialComposer, true);
  useDraftStore.setState({ drafts: emptyDrafts() });
  frames = [];
  setCurrentSocket(openSocket());
  useConnectionStore.setState({ connected: true });
  useAuthStore.setState({ user: { id: "u1" } });
  useProjectStore.setState({ selectedProjectId: "p1" });
  vi.mocked(uploadFile).mockReset();
});

afterEach(() => {
  setCurrentSocket(null);
  vi.useRealTimers();
});

describe("sending", () => {
  it("sends on Enter, lists the message, empties the input and keeps focus", () => {
    render(<ChatInput />);
    field().focus();
    type("  hello there ");
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(frames).toEqual([
      {
        type: "user_message",
        data: { project_id: "p1", content: "hello there", message_id: expect.any(String) },
      },
    ]);
    const messages = useConversationStore.getState().messages;
    expect(messages).toHaveLength(1);
    expect(messages[0]).toMatchObject({
      role: "user",
      blocks: [{ type: "text", content: "hello there" }],
    });
    expect(field().value).toBe("");
    expect(document.activeElement).toBe(field());
  });

  it.each([
    { name: "Shift+Enter", init: { key: "Enter", shiftKey: true }, sends: false },
    { name: "Enter on blank text", text: "   ", init: { key: "Enter" }, sends: false },
    { name: "Enter while the input is locked", locked: true, init: { key: "Enter" }, sends: false },
  ])("$name sends nothing", ({ init, text, locked }) => {
    render(<ChatInput />);
    if (locked) act(() => useConversationStore.getState().setInputDisabled(true));
    type(text ?? "draft");
    fireEvent.keyDown(field(), init);
    expect(frames).toEqual([]);
    expect(field().value).toBe(text ?? "draft");
  });

  it("keeps the message and says so while the Engine link is down", () => {
    useConnectionStore.setState({ connected: false });
    useDraftStore
      .getState()
      .setChatAttachments("p1", [
        { filename: "a.png", path: "/u/a.png", media_type: "image/png", kind: "image" },
      ]);
    render(<ChatInput />);
    type("do not lose me");
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(screen.getByRole("alert").textContent).toBe(NOT_CONNECTED_NOTICE);
    expect(frames).toEqual([]);
    expect(useConversationStore.getState().messages).toEqual([]);
    expect(field().value).toBe("do not lose me");
    expect(useComposerStore.getState().attachments).toHaveLength(1);

    act(() => useConnectionStore.setState({ connected: true }));
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(frames.map((f) => f.type)).toEqual(["user_message"]);
    expect(frames[0]?.data?.attachments).toEqual([
      { filename: "a.png", path: "/u/a.png", media_type: "image/png", kind: "image" },
    ]);
  });

  it("opens the sign-in dialog and keeps the text when signed out", () => {
    useAuthStore.setState({ user: null });
    render(
      <>
        <ChatInput />
        <PlatformRoot />
      </>,
    );
    type("hello");
    fireEvent.keyDown(field(), { key: "Enter" });
    expect(screen.getByRole("dialog", { name: "You are not signed in!" })).toBeTruthy();
    expect(frames).toEqual([]);
    expect(useConversationStore.getState().messages).toEqual([]);
    expect(field().value).toBe("hello");
  });

  it("in the expanded layout Enter breaks the line and Ctrl+Enter sends", () => {
    render(<ChatInput />);
    act(() => useComposerStore.getState().setExpanded(true));
    type("line one");
    const enter = fireEvent.keyDown(field(), { key: "Enter" });
    expect(enter).toBe(true); // not prevented: the browser inserts the break
    expect(frames).toEqual([]);
    fireEvent.keyDown(field(), { key: "Enter", ctrlKey: true });
    expect(frames.map((f) => f.type)).toEqual(["user_message"]);
    expect(useComposerStore.getState().expanded).toBe(false);
  });
});

describe("a message the Engine never got", () => {
  it.each([
    { name: "comes back when the snapshot after a reconnect lacks it", reply: false, held: false },
    { name: "stays sent when the snapshot holds it", reply: false, held: true },
    { name: "stays sent once its reply started", reply: true, held: false },
  ])("$name", ({ reply, held }) => {
    vi.useFakeTimers();
    render(<ChatInput />);
    type("lost in transit");
    fireEvent.keyDown(field(), { key: "Enter" });
    const id = String(frames[0]?.data?.message_id);
    if (reply) act(() => dispatch({ type: "agent_start", agent: "main", data: {} }));
    type("typed meanwhile");
    const messages = held
      ? [{ id, role: "user", content: "lost in transit", created_at: "2026-01-01T00:00:00Z" }]
      : [];
    act(() => {
      dispatch({ type: "project_state", data: { project: { id: "p1" }, messages } });
      vi.advanceTimersByTime(SNAPSHOT_DELAY_MS);
    });
    const back = !reply && !held;
    expect(field().value).toBe(back ? "lost in transit\ntyped meanwhile" : "typed meanwhile");
    if (back) expect(screen.getByRole("alert").textContent).toBe(NOT_CONNECTED_NOTICE);
  });
});

describe("stop and restore", () => {
  it.each([
    {
      name: "Escape 500 ms after sending, no token yet",
      tokenAt: null,
      waitMs: 500,
      restored: true,
    },
    { name: "Escape 709 ms after the first token", tokenAt: 0, waitMs: 709, restored: true },
    { name: "Escape 2 s after the first token", tokenAt: 0, waitMs: 2000, restored: false },
    { name: "the stop control 500 ms after sending", tokenAt: 0, waitMs: 500, restored: true },
    {
      name: "the stop control 2 s after the first token",
      tokenAt: 0,
      waitMs: 2000,
      restored: false,
    },
  ])("$name", ({ name, tokenAt, waitMs, restored }) => {
    vi.useFakeTimers();
    render(<ChatInput />);
    type("build me a thing");
    fireEvent.keyDown(field(), { key: "Enter" });
    const sentId = String(frames[0]?.data?.message_id);
    act(() => {
      useConversationStore.getState().startStreaming("reply-1", "main");
      if (tokenAt !== null) useConversationStore.getState().setStreamingStartedAt(Date.now());
    });
    act(() => vi.advanceTimersByTime(waitMs));
    if (name.startsWith("Escape")) fireEvent.keyDown(window, { key: "Escape" });
    else fireEvent.click(screen.getByRole("button", { name: "Stop the reply" }));

    const chat = useConversationStore.getState();
    expect(chat.streamingMessageId).toBeNull();
    expect(frames.at(-1)).toEqual(
      restored
        ? { type: "cancel", data: { agent: "main", delete_message_id: sentId } }
        : { type: "cancel", data: { agent: "main" } },
    );
    expect(chat.messages.map((m) => m.id)).toEqual(restored ? [] : [sentId, "reply-1"]);
    expect(field().value).toBe(restored ? "build me a thing" : "");
    expect(document.activeElement).toBe(field());
  });

  it("a taken-back message joins what was typed while the reply started", () => {
    vi.useFakeTimers();
    render(<ChatInput />);
    type("build me a thing");
    fireEvent.keyDown(field(), { key: "Enter" });
    act(() => useConversationStore.getState().startStreaming("reply-1", "main"));
    type("with a blue header");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(field().value).toBe("build me a thing\nwith a blue header");
    expect(useDraftStore.getState().getChatText("p1")).toBe("build me a thing\nwith a blue header");
  });
});

function ShellMenuHost() {
  const [open, setOpen] = useState(false);
  const close = useCallback(() => setOpen(false), []);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open menu
      </button>
      {open && <ContextMenu items={[{ label: "Copy" }]} x={10} y={10} onClose={close} />}
    </>
  );
}

describe("Escape meant for an overlay", () => {
  const overlays = [
    {
      name: "the file preview",
      open: () =>
        act(() =>
          usePreviewStore.getState().open({ filename: "a.png", url: "blob:a", kind: "image" }),
        ),
      shown: () => screen.queryByRole("dialog", { name: "a.png" }),
    },
    {
      name: "the agent error dialog",
      open: () => {
        act(() =>
          useConversationStore.getState().setAgentStopped({ runId: "r1", error: "boom", at: 0 }),
        );
        fireEvent.click(screen.getByTitle("Click for the full error"));
      },
      shown: () => screen.queryByRole("dialog", { name: "Agent error" }),
    },
    {
      name: "the wiki popup",
      open: () => fireEvent.click(screen.getByTitle("Learn more in the NORB Wiki")),
      shown: () => screen.queryByRole("dialog", { name: "Wiki" }),
    },
    {
      name: "a context menu of the shell",
      open: () => fireEvent.click(screen.getByRole("button", { name: "Open menu" })),
      shown: () => document.querySelector(".shell-menu-root"),
    },
    {
      name: "the message text menu",
      open: () => fireEvent.contextMenu(screen.getByText("earlier answer")),
      shown: () => screen.queryByRole("menu"),
    },
  ];

  it.each(overlays)("closing $name leaves the reply running", ({ open, shown }) => {
    useConversationStore.getState().setMessages([
      {
        id: "m0",
        role: "assistant",
        blocks: [{ type: "text", content: "earlier answer" }],
        createdAt: "2026-01-01T00:00:00Z",
      },
    ]);
    render(
      <>
        <MessageList />
        <WikiLink section="chat">wiki</WikiLink>
        <ShellMenuHost />
        <ChatInput />
      </>,
    );
    type("build me a thing");
    fireEvent.keyDown(field(), { key: "Enter" });
    const sentId = String(frames[0]?.data?.message_id);
    act(() => {
      useConversationStore.getState().startStreaming("reply-1", "main");
      useConversationStore.getState().setStreamingStartedAt(Date.now());
    });
    open();
    expect(shown()).not.toBeNull();

    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    expect(shown()).toBeNull();
    expect(frames.map((f) => f.type)).toEqual(["user_message"]);
    expect(useConversationStore.getState().streamingMessageId).toBe("reply-1");
    expect(useConversationStore.getState().messages.map((m) => m.id)).toContain(sentId);
    expect(field().value).toBe("");

    // With nothing left to close, Escape stops the reply.
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    expect(frames.at(-1)).toEqual({
      type: "cancel",
      data: { agent: "main", delete_message_id: sentId },
    });
    expect(useConversationStore.getState().streamingMessageId).toBeNull();
  });
});

describe("reply suggestion", () => {
  it("offers the rest across letter case and hides it 300 ms after the prefix breaks", () => {
    vi.useFakeTimers();
    render(<ChatInput />);
    act(() => useConversationStore.getState().setReplySuggestion("Sounds good, go ahead"));
    expect(ghostText()).toBe("Sounds good, go ahead");
    type("SOUNDS G");
    expect(ghostText()).toBe("ood, go ahead");
    type("SOUNDS Gx");
    act(() => vi.advanceTimersByTime(299));
    expect(ghostText()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(ghostText()).toBeNull();
    type("sounds go");
    expect(ghostText()).toBe("od, go ahead");
  });

  it("hides the placeholder while the suggestion shows", () => {
    render(<ChatInput />);
    expect(field().placeholder).toBe("Type a message...");
    act(() => useConversationStore.getState().setReplySuggestion("Looks good, build step 2"));
    expect(ghostText()).toBe("Looks good, build step 2");
    expect(field().placeholder).toBe("");
    act(() => useConversationStore.getState().setReplySuggestion(null));
    expect(field().placeholder).toBe("Type a message...");
  });

  it("Tab takes the whole suggestion after the accept animation", () => {
    vi.useFakeTimers();
    render(<ChatInput />);
    act(() => useConversationStore.getState().setReplySuggestion("Yes, ship it"));
    type("yes");
    fireEvent.keyDown(field(), { key: "Tab" });
    act(() => vi.advanceTimersByTime(139));
    expect(field().value).toBe("yes");
    act(() => vi.advanceTimersByTime(1));
    expect(field().value).toBe("Yes, ship it");
  });
});

describe("main agent's context meter", () => {
  const meter = () => screen.queryByTestId("main-context-meter");

  it("shows the main agent's fill in the project while the preference is on", () => {
    render(<ChatInput />);
    expect(meter()).toBeNull();
    act(() => useContextFillStore.getState().setFill("main", 150_000, 200_000));
    expect(meter()?.textContent).toBe("Main context75%");
    expect(meter()?.getAttribute("title")).toBe(
      "Main agent context: 150,000 / 200,000 tokens — compacts at 100%",
    );
    // The developer's fill is shown under the right sidebar, not here.
    act(() => useContextFillStore.getState().setFill("dev", 190_000, 200_000));
    expect(meter()?.textContent).toBe("Main context75%");
    act(() => usePreferenceStore.getState().setShowContextMeter(false));
    expect(meter()).toBeNull();
    act(() => usePreferenceStore.getState().setShowContextMeter(true));
    // Another project's chat starts without it.
    act(() => useProjectStore.getState().setSelectedProject("p2"));
    expect(meter()).toBeNull();
    act(() => useContextFillStore.getState().setFill("main", 0, 200_000));
    expect(meter()).toBeNull();
  });
});

describe("attachments", () => {
  it("pasting 10 images with 3 attached uploads 5 and appends the clipboard text", async () => {
    const attached = ["a", "b", "c"].map((n) => ({
      filename: `${n}.png`,
      path: `/u/${n}.png`,
      media_type: "image/png",
      kind: "image" as const,
    }));
    useDraftStore.getState().setChatAttachments("p1", attached);
    render(<ChatInput />);
    type("see ");
    const files = Array.from(
      { length: 10 },
      (_, i) => new File(["x"], `shot${i}.png`, { type: "image/png" }),
    );
    fireEvent.paste(field(), { clipboardData: { files, getData: () => "these" } });
    await waitFor(() => expect(useComposerStore.getState().attachments).toHaveLength(8));
    expect(vi.mocked(uploadFile)).toHaveBeenCalledTimes(5);
    expect(vi.mocked(uploadFile).mock.calls.map((c) => c[2])).toEqual([
      "shot0.png",
      "shot1.png",
      "shot2.png",
      "shot3.png",
      "shot4.png",
    ]);
    expect(field().value).toBe("see these");
  });

  it("two batches started together still attach at most 8, uploading one file at a time", async () => {
    let inFlight = 0;
    let most = 0;
    vi.mocked(uploadFile).mockImplementation(async (_project, _file, name) => {
      inFlight += 1;
      most = Math.max(most, inFlight);
      await new Promise((r) => setTimeout(r, 0));
      inFlight -= 1;
      return { filename: name, path: `/uploads/${name}`, media_type: "image/png" };
    });
    render(<ChatInput />);
    const batch = (tag: string) =>
      Array.from({ length: 5 }, (_, i) => new File(["x"], `${tag}${i}.png`, { type: "image/png" }));
    await act(() =>
      Promise.all([
        useComposerStore.getState().addFiles(batch("a")),
        useComposerStore.getState().addFiles(batch("b")),
      ]),
    );
    expect(useComposerStore.getState().attachments.map((a) => a.filename)).toEqual([
      ...["a0", "a1", "a2", "a3", "a4", "b0", "b1", "b2"].map((n) => `${n}.png`),
    ]);
    expect(vi.mocked(uploadFile)).toHaveBeenCalledTimes(8);
    expect(most).toBe(1);
  });

  it("a failed upload ends the batch and keeps what was attached", async () => {
    vi.mocked(uploadFile)
      .mockResolvedValueOnce({ filename: "1.png", path: "/u/1.png", media_type: "image/png" })
      .mockRejectedValueOnce(new Error("Upload failed: 500"));
    render(<ChatInput />);
    const files = [1, 2, 3].map((i) => new File(["x"], `${i}.png`, { type: "image/png" }));
    await act(() => useComposerStore.getState().addFiles(files));
    expect(vi.mocked(uploadFile)).toHaveBeenCalledTimes(2);
    expect(useComposerStore.getState().attachments.map((a) => a.filename)).toEqual(["1.png"]);
    fireEvent.click(screen.getByRole("button", { name: "Remove 1.png" }));
    expect(useComposerStore.getState().attachments).toEqual([]);
  });
});

describe("attachment previews", () => {
  it("are released once the message they were sent with can no longer be restored", () => {
    const revoke = vi.fn();
    vi.stubGlobal("URL", Object.assign(Object.create(URL) as object, { revokeObjectURL: revoke }));
    const image = (name: string) => ({
      filename: name,
      path: `/uploads/${name}`,
      media_type: "image/png",
      kind: "image" as const,
      preview: `blob:${name}`,
    });
    const composer = useComposerStore.getState();
    const first = image("a.png");
    useComposerStore.setState({ projectId: "p1", attachments: [first] });
    composer.send();
    expect(revoke).not.toHaveBeenCalled();
    // Sent again as it came back from a restore: still in use.
    useComposerStore.setState({ attachments: [first] });
    composer.send();
    expect(revoke).not.toHaveBeenCalled();
    useComposerStore.setState({ attachments: [image("b.png")] });
    composer.send();
    expect(revoke.mock.calls).toEqual([["blob:a.png"]]);
    vi.unstubAllGlobals();
  });
});

describe("drag and drop", () => {
  const dropped = () => [
    new File(["a"], "shot.png", { type: "image/png" }),
    new File(["b"], "notes.txt", { type: "text/plain" }),
  ];

  it("attaches files dropped on the composer, uploading them in turn", async () => {
    vi.mocked(uploadFile).mockImplementation((_project, file, name) =>
      Promise.resolve({ filename: name, path: `/uploads/${name}`, media_type: file.type }),
    );
    render(<ChatInput />);
    const composer = screen.getByTestId("chat-input");
    fireEvent.dragOver(composer, { dataTransfer: { types: ["Files"], files: [] } });
    expect(composer.className).toContain("chat-input--dragging");
    const drop = fireEvent.drop(field(), { dataTransfer: { types: ["Files"], files: dropped() } });
    expect(drop).toBe(false); // the page does not open the file itself
    expect(composer.className).not.toContain("chat-input--dragging");
    await waitFor(() => expect(useComposerStore.getState().attachments).toHaveLength(2));
    expect(vi.mocked(uploadFile).mock.calls.map((c) => c[2])).toEqual(["shot.png", "notes.txt"]);
    expect(useComposerStore.getState().attachments.map((a) => a.kind)).toEqual(["image", "file"]);
    expect(
      useDraftStore
        .getState()
        .getChatAttachments("p1")
        .map((a) => a.path),
    ).toEqual(["/uploads/shot.png", "/uploads/notes.txt"]);
    expect(screen.getByRole("button", { name: "Remove notes.txt" })).toBeTruthy();
  });

  it.each([
    ["while a reply streams", () => useConversationStore.getState().startStreaming("r", "main")],
    ["while the input is locked", () => useConversationStore.getState().setInputDisabled(true)],
    ["without a project", () => useProjectStore.setState({ selectedProjectId: null })],
  ])("uploads nothing %s", async (_name, arrange) => {
    render(<ChatInput />);
    act(arrange);
    const drop = fireEvent.drop(screen.getByTestId("chat-input"), {
      dataTransfer: { types: ["Files"], files: dropped() },
    });
    expect(drop).toBe(false);
    await act(() => Promise.resolve());
    expect(vi.mocked(uploadFile)).not.toHaveBeenCalled();
    expect(useComposerStore.getState().attachments).toEqual([]);
  });
});

describe("history, stash and drafts", () => {
  it("Up walks back through sent texts and Down returns to the unsent text", () => {
    render(<ChatInput />);
    for (const text of ["first", "second"]) {
      type(text);
      fireEvent.keyDown(field(), { key: "Enter" });
    }
    type("unsent");
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    expect(field().value).toBe("second");
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    expect(field().value).toBe("first");
    fireEvent.keyDown(field(), { key: "ArrowDown" });
    fireEvent.keyDown(field(), { key: "ArrowDown" });
    expect(field().value).toBe("unsent");
  });

  it("Enter on an empty slot with an empty input does nothing", () => {
    render(<ChatInput />);
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    const slot = screen.getByRole("button", { name: "Stash slot 1: empty" });
    slot.focus();
    fireEvent.keyDown(slot, { key: "Enter" });
    expect(useComposerStore.getState().stashSlots).toEqual([null, null, null]);
    expect(field().value).toBe("");
    expect(document.activeElement).toBe(slot);
  });

  it("parks the input in a slot, takes it back, and keeps slots per project", () => {
    render(<ChatInput />);
    type("park me");
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    const third = screen.getByRole("button", { name: "Stash slot 3: empty" });
    expect(document.activeElement).toBe(third);
    fireEvent.keyDown(third, { key: "Enter" });
    expect(field().value).toBe("");
    expect(document.activeElement).toBe(field());
    expect(useDraftStore.getState().getChatStashes("p1")[2]).toEqual({
      text: "park me",
      attachments: [],
    });

    act(() => useProjectStore.setState({ selectedProjectId: "p2" }));
    expect(screen.getByRole("button", { name: "Stash slot 3: empty" })).toBeTruthy();
    act(() => useProjectStore.setState({ selectedProjectId: "p1" }));
    fireEvent.keyDown(screen.getByRole("button", { name: "Stash slot 3: park me" }), {
      key: "Enter",
    });
    expect(field().value).toBe("park me");
  });

  it("keeps stashed and unsent images usable across a restart", async () => {
    vi.stubGlobal(
      "URL",
      Object.assign(Object.create(URL) as object, {
        createObjectURL: () => "blob:in-memory",
        revokeObjectURL: () => undefined,
      }),
    );
    onTestFinished(() => {
      vi.unstubAllGlobals();
    });
    vi.mocked(uploadFile).mockImplementation((_project, _file, name) =>
      Promise.resolve({
        filename: name,
        path: `C:\\p1\\uploads\\x-${name}`,
        media_type: "image/png",
      }),
    );
    const upload = (name: string) => new File(["png"], name, { type: "image/png" });
    const first = render(<ChatInput />);
    await act(() => useComposerStore.getState().addFiles([upload("a.png")]));
    type("look at this");
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    fireEvent.keyDown(field(), { key: "ArrowUp" });
    fireEvent.keyDown(screen.getByRole("button", { name: "Stash slot 3: empty" }), {
      key: "Enter",
    });
    await act(() => useComposerStore.getState().addFiles([upload("b.png")]));
    useDraftStore.getState().flush();
    expect(localStorage.getItem(DRAFTS_KEY)).toContain("x-a.png");
    expect(localStorage.getItem(DRAFTS_KEY)).not.toContain("blob:");

    // A new start: only what was stored is left.
    first.unmount();
    vi.unstubAllGlobals();
    useComposerStore.setState(initialComposer, true);
    useDraftStore.setState({ drafts: loadDrafts() });
    render(<ChatInput />);
    const thumbnail = (name: string) =>
      screen.getByText(name).closest("li")?.querySelector("img")?.getAttribute("src");
    const served = (name: string) => `http://127.0.0.1:28990/api/projects/p1/uploads/x-${name}`;
    expect(thumbnail("b.png")).toBe(served("b.png"));
    expect(screen.getByRole("button", { name: "Annotate b.png" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Remove b.png" }));
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    fireEvent.keyDown(screen.getByRole("button", { name: "Stash slot 3: look at this" }), {
      key: "Enter",
    });
    expect(field().value).toBe("look at this");
    expect(thumbnail("a.png")).toBe(served("a.png"));
    expect(screen.getByRole("button", { name: "Annotate a.png" })).toBeTruthy();
  });

  it("restores each project's unsent text when the project changes", () => {
    render(<ChatInput />);
    type("for p1");
    act(() => useProjectStore.setState({ selectedProjectId: "p2" }));
    expect(field().value).toBe("");
    type("for p2");
    act(() => useProjectStore.setState({ selectedProjectId: "p1" }));
    expect(field().value).toBe("for p1");
  });

  it('with the canvas over the chat, "/" and Ctrl+S leave the hidden input alone', () => {
    render(
      <>
        <button type="button">On the canvas</button>
        <ChatInput />
      </>,
    );
    act(() => useCanvasStore.getState().open());
    const button = screen.getByRole("button", { name: "On the canvas" });
    button.focus();
    fireEvent.keyDown(button, { key: "/" });
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    expect(document.activeElement).toBe(button);
    expect(useComposerStore.getState().stashOpen).toBe(false);
    act(() => useCanvasStore.getState().close());
    fireEvent.keyDown(button, { key: "/" });
    expect(document.activeElement).toBe(field());
  });

  it('"/" focuses the input unless another text field has focus', () => {
    render(
      <>
        <input aria-label="Other" />
        <button type="button">Elsewhere</button>
        <ChatInput />
      </>,
    );
    const other = screen.getByRole("textbox", { name: "Other" });
    other.focus();
    fireEvent.keyDown(other, { key: "/" });
    expect(document.activeElement).toBe(other);
    const button = screen.getByRole("button", { name: "Elsewhere" });
    button.focus();
    fireEvent.keyDown(button, { key: "/" });
    expect(document.activeElement).toBe(field());
  });
});
