import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { startSimPlatform, type SimServer } from "../testPlatform";

// The platform address is fixed when the UI is built, so the modules load after the stand-in runs.
const sim: SimServer = await startSimPlatform();
vi.stubEnv("VITE_NORB_PLATFORM_URL", sim.url);
const { useAuthStore } = await import("../authStore");
const tokens = await import("../tokenStorage");
const { useSupportStore, HIDDEN_CHATS_KEY } = await import("./supportStore");
const { sendSupportMessage, submitBugReport } = await import("./supportSend");
const { installSupportLifecycle } = await import("./supportLifecycle");
const { useSupportDraftStore } = await import("./supportDraftStore");
const { openSupportStream, RETRY_BASE_MS } = await import("./supportStream");
const { setWindowEffects } = await import("../../engine/windowEffects");

interface SimChat {
  id: string;
  label: string;
  type: string;
  user_email: string;
  messages: Array<{ sender: string; text?: string; attachments: unknown[] }>;
}

const initialSupport = useSupportStore.getState();
const initialAuth = useAuthStore.getState();

async function signIn(email = "demo@norb.test"): Promise<void> {
  const { code } = await sim.control<{ code: string }>("/__sim/codes", { email });
  expect(await useAuthStore.getState().exchangeCode(code)).toBe("ok");
}

async function until(condition: () => boolean | Promise<boolean>, what: string): Promise<void> {
  const deadline = Date.now() + 8000;
  while (!(await condition())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

const simChats = async () =>
  (await sim.control<{ chats: SimChat[] }>("/__sim/support/chats")).chats.filter(
    (chat) => chat.user_email === "demo@norb.test",
  );
const file = (name: string, type: string, bytes = 8) =>
  new File([new Uint8Array(bytes).fill(65)], name, { type });
const waiting = (f: File) => ({ id: f.name, file: f });
const fail = (path: string, method: string, status = 503, times = 1) =>
  sim.control("/__sim/fail", { path, method, status, times });

beforeEach(async () => {
  await sim.control("/__sim/reset", {});
  tokens.resetTokenStorageForTesting();
  useAuthStore.setState(initialAuth, true);
  useSupportStore.setState({ ...initialSupport, hiddenIds: [] }, true);
  await signIn();
});

afterEach(() => setWindowEffects(undefined));
afterAll(() => sim.stop());

describe("sending", () => {
  it("starts a chat labelled with the first 40 characters and sends the text", async () => {
    const text = "My build keeps failing after the last updates";
    expect(text).toHaveLength(45);
    const result = await sendSupportMessage(null, text, []);
    expect(result.ok).toBe(true);
    const chat = (await simChats()).find((c) => c.id === result.chatId);
    expect(chat?.label).toBe(`${text.slice(0, 40)}…`);
    expect(chat?.messages.map((m) => m.text)).toEqual([text]);
    expect(useSupportStore.getState().messagesMap[result.chatId ?? ""]).toHaveLength(1);
    expect(useSupportStore.getState().activeChatId).toBe(result.chatId);
  });

  it("labels an image-only chat 'Support Chat' and sends the upload", async () => {
    const result = await sendSupportMessage(null, "", [waiting(file("shot.png", "image/png"))]);
    expect(result).toMatchObject({ ok: true, failedFiles: [], error: null });
    const chat = (await simChats()).find((c) => c.id === result.chatId);
    expect(chat?.label).toBe("Support Chat");
    expect(chat?.messages[0]?.attachments).toHaveLength(1);
  });

  it("reports a failed send with the platform's text and keeps nothing half-sent", async () => {
    const first = await sendSupportMessage(null, "hello", []);
    const chatId = first.chatId ?? "";
    await fail(`/support/chats/${chatId}/messages`, "POST");
    const result = await sendSupportMessage(chatId, "second try", []);
    expect(result).toEqual({ ok: false, chatId, error: "Injected failure" });
    expect(useSupportStore.getState().messagesMap[chatId]?.map((m) => m.text)).toEqual(["hello"]);
  });

  it("reports a failed chat creation and an upload that is over the cap", async () => {
    await fail("/support/chats", "POST");
    expect(await sendSupportMessage(null, "hi", [])).toEqual({
      ok: false,
      chatId: null,
      error: "Injected failure",
    });
    const { chatId } = await sendSupportMessage(null, "hi", []);
    const big = file("huge.log", "text/plain", 10 * 1024 * 1024 + 1);
    const onlyBig = await sendSupportMessage(chatId, "", [waiting(big)]);
    expect(onlyBig).toMatchObject({ ok: false, error: "huge.log is larger than 10 MB." });
    const withText = await sendSupportMessage(chatId, "see log", [waiting(big)]);
    expect(withText).toMatchObject({ ok: true, failedFiles: [{ id: "huge.log" }] });
    expect(withText.error).toContain("huge.log");
  });
});

describe("polling", () => {
  it("finds a reply the stream missed even when the user's own newer message is held", async () => {
    const chatId = (await sendSupportMessage(null, "first", [])).chatId ?? "";
    const store = () => useSupportStore.getState();
    await store().loadMessagesFromServer(chatId);
    await sim.control(`/__sim/support/chats/${chatId}/messages`, { text: "Missed reply" });
    await store().sendChatMessage(chatId, "mine", []);
    await store().pollMessages(chatId);
    expect(store().messagesMap[chatId]?.map((m) => m.text)).toEqual([
      "first",
      "Missed reply",
      "mine",
    ]);
  });
});

describe("an input whose send fails", () => {
  it("gets its message back before what was typed and attached since", async () => {
    const { chatId } = await sendSupportMessage(null, "hello", []);
    const drafts = useSupportDraftStore.getState();
    drafts.editComposer("widget", () => ({ text: "first message" }));
    await fail(`/support/chats/${chatId}/messages`, "POST");
    const sending = drafts.send("widget", chatId);
    expect(drafts.composer("widget")).toMatchObject({ text: "", sending: true });
    const later = waiting(file("later.log", "text/plain"));
    drafts.editComposer("widget", () => ({ text: "second thought", files: [later] }));
    await sending;
    expect(useSupportDraftStore.getState().composer("widget")).toMatchObject({
      text: "first message\nsecond thought",
      files: [later],
      error: "Injected failure",
      sending: false,
    });
  });
});

describe("bug reports", () => {
  it("sends the title in bold with the description, and names the uploads that failed", async () => {
    await fail("/support/attachments", "POST");
    const result = await submitBugReport(null, " Preview blank ", "Since today", [
      waiting(file("a.png", "image/png")),
      waiting(file("b.png", "image/png")),
    ]);
    expect(result).toMatchObject({ ok: true, failedFiles: [{ id: "a.png" }] });
    const chat = (await simChats()).find((c) => c.type === "bug" && c.label === "Preview blank");
    expect(chat?.messages[0]?.text).toBe("** Preview blank **\nSince today");
    expect(chat?.messages[0]?.attachments).toHaveLength(1);
  });

  it("is not reported when the message fails, and a retry reuses the chat", async () => {
    const chatId = (await useSupportStore.getState().createChat("bug", "Crash")).id;
    await fail(`/support/chats/${chatId}/messages`, "POST");
    expect(await submitBugReport(chatId, "Crash", "", [])).toMatchObject({ ok: false, chatId });
    expect(await submitBugReport(chatId, "Crash", "", [])).toMatchObject({ ok: true, chatId });
    expect((await simChats()).filter((c) => c.label === "Crash")).toHaveLength(1);
  });
});

describe("hidden chats", () => {
  it("hides and restores chats, storing the ids, and forgets ids the platform lost", async () => {
    const store = () => useSupportStore.getState();
    await store().loadChatsFromServer();
    const [closed, open] = [...store().chats].sort((a, b) => a.status.localeCompare(b.status));
    expect(closed?.status).toBe("closed");
    store().deleteAllClosed();
    expect(store().chats.map((c) => c.id)).toEqual([open?.id]);
    localStorage.setItem(HIDDEN_CHATS_KEY, JSON.stringify([...store().hiddenIds, "gone"]));
    useSupportStore.setState({ hiddenIds: [...store().hiddenIds, "gone"] });
    store().toggleShowHidden();
    await until(() => store().hiddenChats.length === 1, "the hidden list");
    expect(store().hiddenIds).toEqual([closed?.id]);
    expect(JSON.parse(localStorage.getItem(HIDDEN_CHATS_KEY) ?? "")).toEqual([closed?.id]);
    store().restoreHidden(closed?.id ?? "");
    await until(() => store().chats.length === 2, "the restored chat");
    expect(store().hiddenIds).toEqual([]);
  });
});

describe("the live stream", () => {
  it("brings a hidden chat back when staff writes, notifies, and shows a message once", async () => {
    const notes: Array<[string, string | undefined]> = [];
    setWindowEffects({ postNotification: (title, body) => notes.push([title, body]) });
    const connected = vi.spyOn(console, "info").mockImplementation(() => undefined);
    const stop = installSupportLifecycle();
    const store = () => useSupportStore.getState();
    await until(() => store().chats.length === 2, "the chat list");
    const chat = store().chats.find((c) => c.status !== "closed");
    if (!chat) throw new Error("no open chat");
    await store().loadMessagesFromServer(chat.id);
    const before = store().messagesMap[chat.id]?.length ?? 0;
    store().deleteLocally(chat.id);
    await until(() => connected.mock.calls.length > 0, "the stream to connect");
    await sim.control(`/__sim/support/chats/${chat.id}/messages`, { text: "We are on it" });
    await until(() => store().chats.some((c) => c.id === chat.id), "the chat to come back");
    await until(() => (store().messagesMap[chat.id]?.length ?? 0) === before + 1, "the reply");
    await store().pollMessages(chat.id);
    await store().loadMessagesFromServer(chat.id);
    expect(store().messagesMap[chat.id]?.filter((m) => m.text === "We are on it")).toHaveLength(1);
    expect(notes).toContainEqual([chat.label, "We are on it"]);

    await sim.control(`/__sim/support/chats/${chat.id}/status`, { status: "pending_close" });
    await until(
      () => store().chats.find((c) => c.id === chat.id)?.status === "pending_close",
      "status",
    );
    expect(notes).toContainEqual([chat.label, "The team is wrapping up this support chat."]);

    useAuthStore.getState().clearAuth();
    expect(store().chats).toEqual([]);
    expect(store().hiddenIds).toEqual([]);
    stop();
    expect(connected).toHaveBeenCalledWith("[support-sse] connected");
  });

  it("opens with the token in its address and retries after a failure", async () => {
    await fail("/support/stream", "GET", 503);
    let opened = 0;
    let errors = 0;
    const stream = openSupportStream(
      {
        onOpen: () => (opened += 1),
        onEvent: () => undefined,
        onError: () => (errors += 1),
        refreshToken: async () => false,
      },
      sim.url,
    );
    // The stand-in takes the token from the query parameter only.
    await until(() => opened === 1, "the stream to open");
    expect(errors).toBe(1);
    stream.close();
  });

  it("spends one token refresh per back-off step while the stream is refused", async () => {
    await fail("/support/stream", "GET", 401, 1000);
    const streamRequests = async () =>
      (await sim.control<{ requests: Array<{ path: string }> }>("/__sim/requests")).requests.filter(
        (r) => r.path.startsWith("/support/stream"),
      ).length;
    // When each refresh was asked for, and how many stream requests had been refused by then.
    const refreshes: Array<{ at: number; refused: number }> = [];
    let stream: ReturnType<typeof openSupportStream> | null = null;
    // Wired as the lifecycle wires it: every new token restarts the stream at once.
    const stopWatch = useAuthStore.subscribe((state, previous) => {
      if (state.token !== previous.token) stream?.restart();
    });
    stream = openSupportStream(
      {
        onOpen: () => undefined,
        onEvent: () => undefined,
        onError: () => undefined,
        refreshToken: async () => {
          refreshes.push({ at: Date.now(), refused: await streamRequests() });
          return (await useAuthStore.getState().refreshAccessToken()).kind === "ok";
        },
      },
      sim.url,
    );
    await until(() => refreshes.length === 3, "the third refresh");
    // Refused, refreshed, refused again with the fresh token, then a wait that grows.
    expect(refreshes.map((r) => r.refused)).toEqual([1, 3, 5]);
    expect(refreshes[1]!.at - refreshes[0]!.at).toBeGreaterThanOrEqual(RETRY_BASE_MS);
    expect(refreshes[2]!.at - refreshes[1]!.at).toBeGreaterThanOrEqual(2 * RETRY_BASE_MS);
    stream.close();
    stopWatch();
  });
});
