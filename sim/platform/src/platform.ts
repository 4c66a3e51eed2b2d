import type { ServerResponse } from "node:http";
import { HttpError, type Ctx } from "../../shared/http";
import type { Log } from "../../shared/log";
import type { Chat, PlatformState, Session, User } from "./state";

/** Open support event streams and the support team's scheduled replies. */
export class SupportHub {
  private readonly streams = new Set<{ userId: string; res: ServerResponse }>();
  private readonly timers = new Set<NodeJS.Timeout>();

  constructor(
    private readonly state: PlatformState,
    private replyMs: number,
  ) {}

  get replyDelay(): number {
    return this.replyMs;
  }

  setReplyDelay(ms: number): void {
    this.replyMs = ms;
  }

  subscribe(userId: string, res: ServerResponse): void {
    const entry = { userId, res };
    this.streams.add(entry);
    res.on("close", () => this.streams.delete(entry));
  }

  /** One server-sent event to every stream of the user; `event` null sends an unnamed one. */
  publish(userId: string, event: string | null, data: unknown): void {
    const frame = `${event ? `event: ${event}\n` : ""}data: ${JSON.stringify(data)}\n\n`;
    for (const s of this.streams) if (s.userId === userId) s.res.write(frame);
  }

  keepAlive(): void {
    for (const s of this.streams) s.res.write(": keep-alive\n\n");
  }

  /** A staff message on a chat, pushed to the user's streams. */
  staffMessage(chat: Chat, text: string): void {
    const message = this.state.addMessage(chat, "support", text);
    this.publish(chat.userId, "typing", { chat_id: chat.id, sender: "support", typing: false });
    this.publish(chat.userId, null, message);
  }

  setStatus(chat: Chat, status: string): void {
    chat.status = status;
    this.publish(chat.userId, "status", { chat_id: chat.id, status });
  }

  /** The team "types" for a moment and answers, so a demo chat feels alive. */
  scheduleReply(chat: Chat): void {
    if (this.replyMs <= 0) return;
    const typing = setTimeout(() => {
      this.timers.delete(typing);
      this.publish(chat.userId, "typing", { chat_id: chat.id, sender: "support", typing: true });
    }, this.replyMs / 2);
    const reply = setTimeout(() => {
      this.timers.delete(reply);
      if (this.state.chats.get(chat.id) !== chat || chat.status === "closed") return;
      this.staffMessage(
        chat,
        "Thanks for your message! Someone from the team will look at it shortly.",
      );
    }, this.replyMs);
    this.timers.add(typing);
    this.timers.add(reply);
  }

  close(): void {
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    for (const s of this.streams) s.res.end();
    this.streams.clear();
  }
}

export interface Platform {
  state: PlatformState;
  support: SupportHub;
  log: Log;
}

/** A readable device name for the sessions list, from the client's User-Agent. */
export function deviceName(userAgent: string | undefined): string {
  const ua = userAgent ?? "";
  const os = /Windows/.test(ua)
    ? "Windows"
    : /Mac OS X|Macintosh/.test(ua)
      ? "macOS"
      : /Linux/.test(ua)
        ? "Linux"
        : "";
  return os ? `NORB on ${os}` : "Unknown device";
}

export function clientIp(ctx: Ctx): string {
  return ctx.req.socket.remoteAddress ?? "";
}

/** Where a route reads the access token from. */
export type TokenSource = "header" | "header-or-query" | "query";

/**
 * The signed-in user of a request. The bearer header is the normal way; attachment links
 * cannot set headers, so they also accept the `token` query parameter, and the support event
 * stream is opened with that parameter only.
 */
export function requireUser(
  p: Platform,
  ctx: Ctx,
  from: TokenSource = "header",
): { user: User; session: Session } {
  const header = ctx.header("authorization");
  let token =
    from !== "query" && header?.startsWith("Bearer ") ? header.slice(7).trim() : undefined;
  if (!token && from !== "header") token = ctx.query.get("token") ?? undefined;
  if (!token) throw new HttpError(401, "Not signed in");
  const result = p.state.authenticate(token);
  if (result.kind === "expired") throw new HttpError(401, "Access token expired");
  if (result.kind === "invalid") throw new HttpError(401, "Not signed in");
  return { user: result.user, session: result.session };
}
