import { request } from "../../test-support";
import { startPlatformServer } from "../src/server";
import type { PlatformSettings } from "../src/settings";

export const PASSWORD = "test-password";
export const MFA_SECRET = "JBSWY3DPEHPK3PXP";

export async function startTestPlatform(overrides: Partial<PlatformSettings> = {}) {
  return startPlatformServer({
    port: 0,
    testControl: true,
    settings: {
      userPassword: PASSWORD,
      mfaSecret: MFA_SECRET,
      recoveryCodes: ["rescue-1"],
      accessTtlS: 3600,
      refreshTtlS: 86400,
      supportReplyMs: 0,
      ...overrides,
    },
  });
}

export interface Tokens {
  access_token: string;
  refresh_token: string;
  user: { id: string; email: string; username: string };
}

/** Signs in through the control API's one-time code and the real code exchange. */
export async function signIn(url: string, email = "demo@norb.test"): Promise<Tokens> {
  const code = await request(url, "POST", "/__sim/codes", { email });
  const res = await request<Tokens>(url, "POST", "/auth/exchange", { code: code.body.code });
  if (res.status !== 200) throw new Error(`exchange failed: ${JSON.stringify(res.body)}`);
  return res.body;
}

export function bearer(token: string): Record<string, string> {
  return { Authorization: `Bearer ${token}` };
}

export interface StreamEvent {
  event: string;
  data: any;
}

/** A server-sent event stream read the way an EventSource reads it. */
export async function openEventStream(url: string, headers: Record<string, string> = {}) {
  const controller = new AbortController();
  const res = await fetch(url, { headers, signal: controller.signal });
  const events: StreamEvent[] = [];
  let waiters: (() => void)[] = [];
  if (res.ok && res.body) {
    const reader = res.body.getReader();
    const decoder = new TextDecoder();
    let buffer = "";
    void (async () => {
      try {
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          buffer += decoder.decode(value, { stream: true });
          let at;
          while ((at = buffer.indexOf("\n\n")) >= 0) {
            const frame = buffer.slice(0, at);
            buffer = buffer.slice(at + 2);
            let event = "message";
            const data: string[] = [];
            for (const line of frame.split("\n")) {
              if (line.startsWith("event: ")) event = line.slice(7);
              else if (line.startsWith("data: ")) data.push(line.slice(6));
            }
            if (data.length) events.push({ event, data: JSON.parse(data.join("\n")) });
            for (const w of waiters) w();
          }
        }
      } catch {
        // Aborted by close().
      }
    })();
  }
  return {
    status: res.status,
    events,
    async next(pred: (e: StreamEvent) => boolean, timeoutMs = 5000): Promise<StreamEvent> {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const hit = events.find(pred);
        if (hit) return hit;
        if (Date.now() > end) throw new Error(`no matching event; got ${JSON.stringify(events)}`);
        await new Promise<void>((resolve) => {
          waiters.push(resolve);
          setTimeout(resolve, 100);
        });
        waiters = [];
      }
    },
    close: () => controller.abort(),
  };
}
