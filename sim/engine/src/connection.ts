import { createHash } from "node:crypto";
import WebSocket from "ws";
import type { Obj } from "../../shared/validate";
import type { HostileVariants } from "./hostile";
import type { WireMessage } from "./types";

/** One window's WebSocket, the account it acts for and what it has sent (for the control API). */
export class Connection {
  /** Set by `auth`, cleared by `deauth`; the Engine acts for this account. */
  token: string | null = null;
  accountEmail: string | null = null;
  userContext: Obj | null = null;
  readonly received: unknown[] = [];
  readonly viewerIds = new Set<string>();
  /** A window says who it is (`auth` or `deauth`) before anything else on its connection. */
  introduced = false;
  closed = false;

  constructor(
    readonly id: number,
    private readonly ws: WebSocket,
    readonly origin: string,
    /** While it gives variants, each message goes out after broken copies of itself. */
    private readonly hostile: () => HostileVariants | null = () => null,
  ) {}

  send(message: WireMessage): void {
    if (this.ws.readyState !== WebSocket.OPEN) return;
    for (const variant of this.hostile()?.of(message) ?? []) this.ws.send(JSON.stringify(variant));
    this.ws.send(JSON.stringify(message));
  }

  /** Keeps a received message for tests; a token is kept only as its hash. */
  record(message: unknown): void {
    if (
      typeof message === "object" &&
      message !== null &&
      (message as WireMessage).type === "auth" &&
      typeof (message as WireMessage).data?.token === "string"
    ) {
      const m = message as WireMessage;
      const token = m.data?.token as string;
      const hashed = `sha256:${createHash("sha256").update(token).digest("hex")}`;
      this.received.push({ ...m, data: { ...m.data, token: hashed } });
      return;
    }
    this.received.push(message);
  }

  close(code = 1000, reason = ""): void {
    this.ws.close(code, reason);
  }

  terminate(): void {
    this.ws.terminate();
  }
}
