import { createHash, randomBytes, randomUUID, scryptSync, timingSafeEqual } from "node:crypto";
import { base32Decode, totpMatches } from "./totp";
import type { PlatformSettings } from "./settings";

export interface User {
  id: string;
  email: string;
  username: string;
  full_name: string;
  norb_calling: string;
  work_description: string;
  avatar_url: string | null;
  created_at: string;
  capture_consent: boolean;
  retain_after_deletion: boolean;
  salt: Buffer;
  passwordHash: Buffer;
  mfaSecret: Buffer | null;
  /** Hashes of unused recovery codes. */
  recoveryHashes: Set<string>;
}

export interface Session {
  id: string;
  userId: string;
  device: string;
  ip: string;
  created_at: string;
  last_activity: string;
}

interface Expiring {
  expiresAt: number;
}
interface TokenEntry extends Expiring {
  sessionId: string;
}
interface CodeEntry extends Expiring {
  userId: string;
}
interface MfaEntry extends Expiring {
  userId: string;
  device: string;
  ip: string;
  failures: number;
}

export interface Chat {
  id: string;
  userId: string;
  label: string;
  type: "support" | "bug" | "crash";
  status: string;
  unread_user: number;
  unread_admin: number;
  created_at: string;
  user_typing: boolean;
}

export interface ChatMessage {
  id: string;
  chat_id: string;
  sender: "user" | "support" | "system";
  text?: string;
  created_at: string;
  attachments: { id: string; name: string; is_image: boolean }[];
}

export interface Attachment {
  id: string;
  userId: string;
  name: string;
  contentType: string;
  bytes: Buffer;
}

export interface UsageEvent {
  id: string;
  occurred_at: string;
  agent: string;
  model: string;
  input_tokens: number;
  output_tokens: number;
  marked_up_cost_cents: number;
}

export interface Deployment {
  id: string;
  userId: string;
  project_name: string;
  client_ref: string | null;
  status: string;
  error_message: string | null;
  build_log: string | null;
  created_at: string;
}

export interface CrashReport {
  id: string;
  userId: string;
  received_at: string;
  bundle: Record<string, unknown>;
}

/** Tokens and codes are kept only as hashes. */
export function hashSecret(secret: string): string {
  return createHash("sha256").update(secret).digest("hex");
}

function newSecret(prefix: string): string {
  return `${prefix}_${randomBytes(32).toString("base64url")}`;
}

function hashPassword(password: string, salt: Buffer): Buffer {
  return scryptSync(password, salt, 32);
}

export type AuthResult =
  { kind: "ok"; user: User; session: Session } | { kind: "expired" } | { kind: "invalid" };

export interface IssuedTokens {
  access_token: string;
  refresh_token: string;
  token_type: "bearer";
  expires_in: number;
}

/** Everything the stand-in platform knows, in memory, seeded at start and on reset. */
export class PlatformState {
  users = new Map<string, User>();
  sessions = new Map<string, Session>();
  private accessTokens = new Map<string, TokenEntry>();
  private refreshTokens = new Map<string, TokenEntry>();
  private codes = new Map<string, CodeEntry>();
  private mfa = new Map<string, MfaEntry>();
  chats = new Map<string, Chat>();
  messages = new Map<string, ChatMessage[]>();
  attachments = new Map<string, Attachment>();
  avatars = new Map<string, { bytes: Buffer; contentType: string; version: number }>();
  usage = new Map<string, UsageEvent[]>();
  deployments = new Map<string, Deployment>();
  crashReports: CrashReport[] = [];
  private seq = 0;

  constructor(readonly settings: PlatformSettings) {
    this.seed();
  }

  /** Back to the seeded start, with the given settings. */
  reset(settings: PlatformSettings): void {
    Object.assign(this.settings, settings);
    this.users = new Map();
    this.sessions = new Map();
    this.accessTokens = new Map();
    this.refreshTokens = new Map();
    this.codes = new Map();
    this.mfa = new Map();
    this.chats = new Map();
    this.messages = new Map();
    this.attachments = new Map();
    this.avatars = new Map();
    this.usage = new Map();
    this.deployments = new Map();
    this.crashReports = [];
    this.seq = 0;
    this.seed();
  }

  nextId(prefix: string): string {
    this.seq += 1;
    return `${prefix}_${this.seq}`;
  }

  publicUser(u: User) {
    return {
      id: u.id,
      email: u.email,
      username: u.username,
      full_name: u.full_name,
      norb_calling: u.norb_calling,
      work_description: u.work_description,
      avatar_url: u.avatar_url,
      created_at: u.created_at,
      mfa_enabled: u.mfaSecret !== null,
    };
  }

  findUserByEmail(email: string): User | undefined {
    const e = email.trim().toLowerCase();
    return [...this.users.values()].find((u) => u.email.toLowerCase() === e);
  }

  usernameTaken(name: string, exceptUserId?: string): boolean {
    const n = name.toLowerCase();
    return [...this.users.values()].some(
      (u) => u.id !== exceptUserId && u.username.toLowerCase() === n,
    );
  }

  createUser(fields: {
    email: string;
    username: string;
    password: string;
    full_name?: string;
    norb_calling?: string;
    work_description?: string;
    created_at?: string;
    mfaSecret?: string;
  }): User {
    const salt = randomBytes(16);
    const user: User = {
      id: `usr_${randomUUID()}`,
      email: fields.email,
      username: fields.username,
      full_name: fields.full_name ?? "",
      norb_calling: fields.norb_calling ?? "",
      work_description: fields.work_description ?? "",
      avatar_url: null,
      created_at: fields.created_at ?? new Date().toISOString(),
      capture_consent: false,
      retain_after_deletion: false,
      salt,
      passwordHash: hashPassword(fields.password, salt),
      mfaSecret: fields.mfaSecret ? base32Decode(fields.mfaSecret) : null,
      recoveryHashes: new Set(
        fields.mfaSecret ? this.settings.recoveryCodes.map((c) => hashSecret(c)) : [],
      ),
    };
    this.users.set(user.id, user);
    this.usage.set(user.id, []);
    return user;
  }

  checkPassword(user: User, password: string): boolean {
    return timingSafeEqual(hashPassword(password, user.salt), user.passwordHash);
  }

  setPassword(user: User, password: string): void {
    user.salt = randomBytes(16);
    user.passwordHash = hashPassword(password, user.salt);
  }

  /** A one-time sign-in code for the deep link; valid for five minutes. */
  issueCode(userId: string): string {
    const code = newSecret("nsc");
    this.codes.set(hashSecret(code), { userId, expiresAt: Date.now() + 5 * 60_000 });
    return code;
  }

  takeCode(code: string): User | undefined {
    const key = hashSecret(code);
    const entry = this.codes.get(key);
    this.codes.delete(key);
    if (!entry || entry.expiresAt < Date.now()) return undefined;
    return this.users.get(entry.userId);
  }

  startMfa(user: User, device: string, ip: string): string {
    const token = newSecret("nmf");
    this.mfa.set(hashSecret(token), {
      userId: user.id,
      device,
      ip,
      failures: 0,
      expiresAt: Date.now() + 10 * 60_000,
    });
    return token;
  }

  /** Checks a second-factor code: an authenticator code or an unused recovery code. */
  verifyMfa(
    mfaToken: string,
    code: string,
  ): { kind: "ok"; user: User; tokens: IssuedTokens } | { kind: "invalid" | "locked" | "unknown" } {
    const key = hashSecret(mfaToken);
    const entry = this.mfa.get(key);
    const user = entry && this.users.get(entry.userId);
    if (!entry || !user || entry.expiresAt < Date.now()) return { kind: "unknown" };
    if (entry.failures >= 5) return { kind: "locked" };
    const recovery = hashSecret(code);
    const good =
      (user.mfaSecret !== null && /^\d{6}$/.test(code) && totpMatches(user.mfaSecret, code)) ||
      user.recoveryHashes.delete(recovery);
    if (!good) {
      entry.failures += 1;
      return { kind: "invalid" };
    }
    this.mfa.delete(key);
    return { kind: "ok", user, tokens: this.startSession(user, entry.device, entry.ip) };
  }

  startSession(user: User, device: string, ip: string): IssuedTokens {
    const now = new Date().toISOString();
    const session: Session = {
      id: `ses_${randomUUID()}`,
      userId: user.id,
      device,
      ip,
      created_at: now,
      last_activity: now,
    };
    this.sessions.set(session.id, session);
    const refresh = newSecret("nrt");
    this.refreshTokens.set(hashSecret(refresh), {
      sessionId: session.id,
      expiresAt: Date.now() + this.settings.refreshTtlS * 1000,
    });
    return { ...this.issueAccess(session.id), refresh_token: refresh };
  }

  private issueAccess(sessionId: string) {
    const access = newSecret("nat");
    this.accessTokens.set(hashSecret(access), {
      sessionId,
      expiresAt: Date.now() + this.settings.accessTtlS * 1000,
    });
    return {
      access_token: access,
      token_type: "bearer" as const,
      expires_in: this.settings.accessTtlS,
    };
  }

  /** A new access token for a live refresh token; the refresh token itself stays as it is. */
  refresh(refreshToken: string) {
    const entry = this.refreshTokens.get(hashSecret(refreshToken));
    if (!entry || entry.expiresAt < Date.now() || !this.sessions.has(entry.sessionId)) {
      return undefined;
    }
    return this.issueAccess(entry.sessionId);
  }

  authenticate(token: string): AuthResult {
    const entry = this.accessTokens.get(hashSecret(token));
    if (!entry) return { kind: "invalid" };
    if (entry.expiresAt < Date.now()) return { kind: "expired" };
    const session = this.sessions.get(entry.sessionId);
    const user = session && this.users.get(session.userId);
    if (!session || !user) return { kind: "invalid" };
    session.last_activity = new Date().toISOString();
    return { kind: "ok", user, session };
  }

  /** Ends sessions; their tokens stop working at once. */
  revokeSessions(match: (s: Session) => boolean): number {
    const gone = new Set([...this.sessions.values()].filter(match).map((s) => s.id));
    for (const id of gone) this.sessions.delete(id);
    for (const table of [this.accessTokens, this.refreshTokens]) {
      for (const [key, entry] of table) if (gone.has(entry.sessionId)) table.delete(key);
    }
    return gone.size;
  }

  /** Test helper: makes tokens expire now (optionally only one user's). */
  expireTokens(kind: "access" | "refresh" | "all", userId?: string): number {
    let n = 0;
    const tables =
      kind === "all"
        ? [this.accessTokens, this.refreshTokens]
        : kind === "access"
          ? [this.accessTokens]
          : [this.refreshTokens];
    for (const table of tables) {
      for (const entry of table.values()) {
        const session = this.sessions.get(entry.sessionId);
        if (userId === undefined || session?.userId === userId) {
          entry.expiresAt = 0;
          n += 1;
        }
      }
    }
    return n;
  }

  deleteUser(user: User): void {
    this.revokeSessions((s) => s.userId === user.id);
    this.users.delete(user.id);
    this.avatars.delete(user.id);
    this.usage.delete(user.id);
    for (const chat of [...this.chats.values()]) {
      if (chat.userId === user.id) {
        this.chats.delete(chat.id);
        this.messages.delete(chat.id);
      }
    }
  }

  addChat(userId: string, type: Chat["type"], label: string): Chat {
    const chat: Chat = {
      id: this.nextId("chat"),
      userId,
      label,
      type,
      status: "open",
      unread_user: 0,
      unread_admin: 0,
      created_at: new Date().toISOString(),
      user_typing: false,
    };
    this.chats.set(chat.id, chat);
    this.messages.set(chat.id, []);
    return chat;
  }

  addMessage(
    chat: Chat,
    sender: ChatMessage["sender"],
    text: string | undefined,
    attachmentIds: string[] = [],
  ): ChatMessage {
    const message: ChatMessage = {
      id: this.nextId("msg"),
      chat_id: chat.id,
      sender,
      created_at: new Date().toISOString(),
      attachments: attachmentIds.map((id) => {
        const a = this.attachments.get(id);
        return { id, name: a?.name ?? id, is_image: (a?.contentType ?? "").startsWith("image/") };
      }),
    };
    if (text) message.text = text;
    this.messages.get(chat.id)?.push(message);
    if (sender === "user") chat.unread_admin += 1;
    if (sender === "support") chat.unread_user += 1;
    return message;
  }

  publicChat(c: Chat) {
    return {
      id: c.id,
      label: c.label,
      type: c.type,
      status: c.status,
      unread_user: c.unread_user,
      unread_admin: c.unread_admin,
      created_at: c.created_at,
    };
  }

  /** Demo data: three users, a few chats, usage and a failed deployment. */
  private seed(): void {
    const pw = this.settings.userPassword;
    const demo = this.createUser({
      email: "demo@norb.test",
      username: "demo",
      password: pw,
      full_name: "Dana Demo",
      norb_calling: "Dana",
      work_description: "Product designer",
      created_at: "2025-03-01T09:00:00.000Z",
    });
    this.createUser({
      email: "mfa@norb.test",
      username: "secure",
      password: pw,
      full_name: "Sam Secure",
      norb_calling: "Sam",
      work_description: "Security engineer",
      created_at: "2025-05-12T14:30:00.000Z",
      mfaSecret: this.settings.mfaSecret,
    });
    this.createUser({ email: "new@norb.test", username: "newbie", password: pw });

    const closed = this.addChat(demo.id, "support", "Can I export my project?");
    closed.created_at = "2025-06-02T10:00:00.000Z";
    this.addMessage(closed, "user", "Can I export my project as a zip?");
    this.addMessage(
      closed,
      "support",
      "Yes: open the project menu and choose **Reveal in File Explorer**; the folder holds everything.",
    );
    closed.status = "closed";
    closed.unread_user = 0;
    closed.unread_admin = 0;
    const open = this.addChat(demo.id, "bug", "Preview does not refresh");
    this.addMessage(
      open,
      "user",
      "**Preview does not refresh**\nAfter a step finishes the preview shows the old page.",
    );
    this.addMessage(
      open,
      "support",
      "Thanks for the report! Does reloading the preview window help?",
    );
    open.unread_admin = 0;

    const day = 86_400_000;
    const base = Date.now();
    const models = [
      ["main", "claude-sonnet-4-6", 5200, 900, 3.1],
      ["dev", "gemini-3.1-pro-preview", 18400, 4100, 9.8],
      ["planner", "claude-haiku-4-5-20251001", 2300, 600, 0.4],
      ["research", "gemini-3.1-flash-lite-preview", 7100, 300, 0.2],
      ["dev", "gemini-3.1-pro-preview", 12900, 2500, 6.5],
      ["main", "claude-sonnet-4-6", 4400, 700, 2.6],
    ] as const;
    this.usage.set(
      demo.id,
      models.map(([agent, model, input, output, cents], i) => ({
        id: `use_${i + 1}`,
        occurred_at: new Date(base - (i < 3 ? 0.1 : 1.2) * day - i * 600_000).toISOString(),
        agent,
        model,
        input_tokens: input,
        output_tokens: output,
        marked_up_cost_cents: cents,
      })),
    );

    const dep: Deployment = {
      id: "dpl_demo_failed",
      userId: demo.id,
      project_name: "Demo",
      client_ref: null,
      status: "failed",
      error_message: "Build failed: Cannot find module './App'",
      build_log:
        '> vite build\nerror during build:\nCould not resolve "./App" from "src/main.tsx"\n',
      created_at: new Date(base - 2 * 3_600_000).toISOString(),
    };
    this.deployments.set(dep.id, dep);
  }
}
