import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { request } from "../../test-support";
import { bearer, openEventStream, signIn, startTestPlatform, type Tokens } from "./helpers";

type TestPlatform = Awaited<ReturnType<typeof startTestPlatform>>;
let platform: TestPlatform;
let me: Tokens;
let closers: (() => void)[] = [];

beforeEach(async () => {
  platform = await startTestPlatform();
  me = await signIn(platform.url);
  closers = [];
});
afterEach(async () => {
  for (const close of closers) close();
  await platform.close();
});

const api = (method: string, path: string, body?: unknown, token = me.access_token) =>
  request(platform.url, method, path, body, bearer(token));

async function stream(token = me.access_token) {
  const s = await openEventStream(
    `${platform.url}/support/stream?token=${encodeURIComponent(token)}`,
  );
  closers.push(s.close);
  return s;
}

describe("support chats", () => {
  it("creates a chat, exchanges messages and pages with since", async () => {
    const created = await api("POST", "/support/chats", { type: "support", label: "Help" });
    expect(created.status).toBe(201);
    const chat = created.body.chat;
    expect(chat).toMatchObject({ label: "Help", type: "support", status: "open", unread_user: 0 });

    const first = await api("POST", `/support/chats/${chat.id}/messages`, {
      text: "Hello",
      attachment_ids: [],
    });
    await api("POST", `/__sim/support/chats/${chat.id}/messages`, { text: "Hi, how can we help?" });
    const all = await api("GET", `/support/chats/${chat.id}/messages`);
    expect(all.body.messages.map((m: { sender: string }) => m.sender)).toEqual(["user", "support"]);
    const since = await api(
      "GET",
      `/support/chats/${chat.id}/messages?since=${first.body.message.id}`,
    );
    expect(since.body.messages.map((m: { text: string }) => m.text)).toEqual([
      "Hi, how can we help?",
    ]);

    const listed = (await api("GET", "/support/chats")).body.chats.find(
      (c: { id: string }) => c.id === chat.id,
    );
    expect(listed.unread_user).toBe(1);
    await api("POST", `/support/chats/${chat.id}/read`);
    expect(
      (await api("GET", "/support/chats")).body.chats.find((c: { id: string }) => c.id === chat.id)
        .unread_user,
    ).toBe(0);
  });

  it.each([
    [{ type: "crash", label: "x" }, '"type" must be'],
    [{ type: "support", label: " " }, "must not be empty"],
    [{ type: "support" }, '"label" is required'],
  ])("refuses a chat %j", async (body, text) => {
    const res = await api("POST", "/support/chats", body);
    expect(res.status).toBe(400);
    expect(res.body.detail).toContain(text);
  });

  it("streams replies, typing and status changes to the user's event stream only", async () => {
    const events = await stream();
    const otherUser = await signIn(platform.url, "new@norb.test");
    const other = await stream(otherUser.access_token);
    const chat = (await api("POST", "/support/chats", { type: "bug", label: "Broken" })).body.chat;

    await api("POST", `/support/chats/${chat.id}/messages`, { text: "It broke" });
    await api("POST", `/__sim/support/chats/${chat.id}/typing`, { typing: true });
    await api("POST", `/__sim/support/chats/${chat.id}/messages`, { text: "Looking now" });
    await api("POST", `/__sim/support/chats/${chat.id}/status`, { status: "pending_close" });

    const reply = await events.next((e) => e.event === "message" && e.data.sender === "support");
    expect(reply.data).toMatchObject({ chat_id: chat.id, text: "Looking now" });
    expect(events.events.map((e) => e.event)).toEqual(
      expect.arrayContaining(["message", "typing"]),
    );
    const status = await events.next((e) => e.event === "status");
    expect(status.data).toEqual({ chat_id: chat.id, status: "pending_close" });
    expect(other.events).toEqual([]);

    const ended = await api("POST", `/support/chats/${chat.id}/end-response`, { accepted: true });
    expect(ended.body.chat.status).toBe("closed");
    expect((await api("POST", `/support/chats/${chat.id}/messages`, { text: "more" })).status).toBe(
      409,
    );
  });

  it("answers by itself when the reply delay is set", async () => {
    await api("POST", "/__sim/support/reply-delay", { ms: 50 });
    const events = await stream();
    const chat = (await api("POST", "/support/chats", { type: "support", label: "Q" })).body.chat;
    await api("POST", `/support/chats/${chat.id}/messages`, { text: "Anyone there?" });
    await events.next((e) => e.event === "typing" && e.data.typing === true);
    await events.next((e) => e.event === "message" && e.data.sender === "support");
  });

  it("opens the stream only with a valid token in its query parameter", async () => {
    const url = `${platform.url}/support/stream`;
    const refused = [
      await openEventStream(url),
      await openEventStream(`${url}?token=nat_bogus`),
      // The bearer header is not how the stream is opened.
      await openEventStream(url, bearer(me.access_token)),
      await openEventStream(`${url}?token=nat_bogus`, bearer(me.access_token)),
    ];
    for (const s of refused) s.close();
    expect(refused.map((s) => s.status)).toEqual([401, 401, 401, 401]);
    expect((await stream()).status).toBe(200);
  });

  it("keeps attachments private to their owner and serves only safe types inline", async () => {
    const chat = (await api("POST", "/support/chats", { type: "bug", label: "Screens" })).body.chat;
    const upload = (name: string, type: string, data: string) =>
      api("POST", "/support/attachments", {
        name,
        content_type: type,
        data_base64: Buffer.from(data).toString("base64"),
      });
    const png = (await upload("shot.png", "image/png", "PNGDATA")).body.attachment;
    const html = (await upload("page.html", "text/html", "<script>alert(1)</script>")).body
      .attachment;
    expect(png).toMatchObject({ name: "shot.png", is_image: true, size: 7 });

    const sent = await api("POST", `/support/chats/${chat.id}/messages`, {
      attachment_ids: [png.id, html.id],
    });
    expect(sent.body.message.attachments).toEqual([
      { id: png.id, name: "shot.png", is_image: true },
      { id: html.id, name: "page.html", is_image: false },
    ]);

    const get = (id: string, token: string) =>
      fetch(`${platform.url}/support/attachments/${id}?token=${encodeURIComponent(token)}`);
    const img = await get(png.id, me.access_token);
    expect(img.headers.get("content-type")).toBe("image/png");
    expect(await img.text()).toBe("PNGDATA");
    const page = await get(html.id, me.access_token);
    expect(page.headers.get("content-type")).toBe("application/octet-stream");
    expect(page.headers.get("content-disposition")).toMatch(/^attachment/);

    const stranger = await signIn(platform.url, "new@norb.test");
    expect((await get(png.id, stranger.access_token)).status).toBe(404);
    const steal = await api(
      "POST",
      `/support/chats/${chat.id}/messages`,
      { text: "x" },
      stranger.access_token,
    );
    expect(steal.status).toBe(404);
    const borrowed = await api(
      "POST",
      "/support/chats",
      { type: "support", label: "mine" },
      stranger.access_token,
    );
    const reuse = await api(
      "POST",
      `/support/chats/${borrowed.body.chat.id}/messages`,
      { attachment_ids: [png.id] },
      stranger.access_token,
    );
    expect(reuse.status).toBe(400);
  });
});

describe("crash reports and deployments", () => {
  const bundle = {
    app_version: "1.2.3",
    os: "windows",
    occurred_at: "2026-01-01T00:00:00Z",
    kind: "engine_down",
    error: { message: "Lost connection", stack: "" },
    logs: { server_tail: "", launch_tail: "" },
    context: { last_route: "/" },
  };

  it("stores a valid crash report and opens a crash chat for it", async () => {
    expect((await api("POST", "/crash-reports", bundle)).status).toBe(201);
    const stored = await api("GET", "/__sim/crash-reports");
    expect(stored.body.reports).toEqual([
      expect.objectContaining({ user_email: "demo@norb.test", bundle }),
    ]);
    const chats = (await api("GET", "/support/chats")).body.chats;
    expect(chats[0]).toMatchObject({ type: "crash", label: "Crash report: engine down" });
  });

  it("takes an agent error sent from the chat as a crash report too", async () => {
    expect((await api("POST", "/crash-reports", { ...bundle, kind: "agent_error" })).status).toBe(
      201,
    );
    const chats = (await api("GET", "/support/chats")).body.chats;
    expect(chats[0]).toMatchObject({ type: "crash", label: "Crash report: agent error" });
  });

  it.each([
    [{ ...bundle, kind: "meltdown" }, '"kind" must be'],
    [{ ...bundle, error: "boom" }, '"error" must be'],
    [{ ...bundle, app_version: undefined }, '"app_version" is required'],
  ])("refuses a malformed crash report %#", async (body, text) => {
    const res = await api("POST", "/crash-reports", body);
    expect(res.status).toBe(400);
    expect(res.body.detail).toContain(text);
    expect((await api("GET", "/__sim/crash-reports")).body.reports).toEqual([]);
  });

  it("shows a deployment to its owner only", async () => {
    const dep = await api("GET", "/deployments/dpl_demo_failed");
    expect(dep.body).toMatchObject({
      project_name: "Demo",
      status: "failed",
      error_message: expect.any(String),
    });
    expect(dep.body).not.toHaveProperty("userId");
    const stranger = await signIn(platform.url, "new@norb.test");
    expect(
      (await api("GET", "/deployments/dpl_demo_failed", undefined, stranger.access_token)).status,
    ).toBe(404);
  });
});
