import { badRequest, notFound, type Route } from "../../shared/http";
import {
  objectBody,
  optBool,
  optNumber,
  optString,
  reqString,
  type Obj,
} from "../../shared/validate";
import type { Platform } from "./platform";
import type { PlatformSettings } from "./settings";
import type { User } from "./state";
import { totp } from "./totp";

export interface Fault {
  method?: string;
  path: string;
  status: number;
  remaining: number;
}

export interface ControlState {
  requests: { method: string; path: string; status: number; auth: boolean; at: string }[];
  faults: Fault[];
}

/** Test control API under `/__sim/`, mounted only when the platform runs with test control on. */
export function controlRoutes(
  p: Platform,
  control: ControlState,
  initial: PlatformSettings,
  /** Takes the platform off the network for a while: connections are refused. */
  goUnreachable: (ms: number) => void,
): Route[] {
  const userByEmail = (body: Obj): User => {
    const email = reqString(body, "email");
    const user = p.state.findUserByEmail(email);
    if (!user) throw notFound(`No user ${email}`);
    return user;
  };

  return [
    {
      method: "POST",
      path: "/__sim/unreachable",
      handler: (ctx) => {
        const body = objectBody(ctx.body);
        const ms = body.ms;
        if (typeof ms !== "number" || !Number.isInteger(ms) || ms < 1 || ms > 600_000) {
          throw badRequest('"ms" must be a whole number of milliseconds from 1 to 600000');
        }
        goUnreachable(ms);
        return { json: { unreachable_ms: ms } };
      },
    },
    {
      method: "GET",
      path: "/__sim/status",
      handler: () => ({
        json: {
          users: [...p.state.users.values()].map((u) => p.state.publicUser(u)),
          sessions: p.state.sessions.size,
          access_token_ttl_s: p.state.settings.accessTtlS,
          refresh_token_ttl_s: p.state.settings.refreshTtlS,
          support_reply_ms: p.support.replyDelay,
        },
      }),
    },

    {
      method: "POST",
      path: "/__sim/codes",
      handler: (ctx) => ({
        json: { code: p.state.issueCode(userByEmail(objectBody(ctx.body)).id) },
      }),
    },

    {
      method: "GET",
      path: "/__sim/mfa-code",
      handler: (ctx) => {
        const user = userByEmail({ email: ctx.query.get("email") ?? "" });
        if (!user.mfaSecret) throw badRequest(`${user.email} has no two-factor authentication`);
        return { json: { code: totp(user.mfaSecret) } };
      },
    },

    {
      method: "POST",
      path: "/__sim/tokens",
      handler: (ctx) => {
        const body = objectBody(ctx.body);
        const access = optNumber(body, "access_ttl_s", 0, 10 * 365 * 86400);
        const refresh = optNumber(body, "refresh_ttl_s", 0, 10 * 365 * 86400);
        if (access !== undefined) p.state.settings.accessTtlS = access;
        if (refresh !== undefined) p.state.settings.refreshTtlS = refresh;
        return {
          json: {
            access_token_ttl_s: p.state.settings.accessTtlS,
            refresh_token_ttl_s: p.state.settings.refreshTtlS,
          },
        };
      },
    },

    {
      method: "POST",
      path: "/__sim/expire",
      handler: (ctx) => {
        const body = objectBody(ctx.body);
        const kind = optString(body, "tokens") ?? "access";
        if (kind !== "access" && kind !== "refresh" && kind !== "all") {
          throw badRequest('"tokens" must be "access", "refresh" or "all"');
        }
        const user = body.email === undefined ? undefined : userByEmail(body);
        return { json: { expired: p.state.expireTokens(kind, user?.id) } };
      },
    },

    {
      method: "GET",
      path: "/__sim/requests",
      handler: () => ({ json: { requests: control.requests } }),
    },

    {
      method: "POST",
      path: "/__sim/fail",
      handler: (ctx) => {
        const body = objectBody(ctx.body);
        const fault: Fault = {
          path: reqString(body, "path"),
          method: optString(body, "method")?.toUpperCase(),
          status: optNumber(body, "status", 400, 599) ?? 503,
          remaining: optNumber(body, "times", 1, 1000) ?? 1,
        };
        control.faults.push(fault);
        return { json: { faults: control.faults } };
      },
    },

    {
      method: "GET",
      path: "/__sim/support/chats",
      handler: () => ({
        json: {
          chats: [...p.state.chats.values()].map((c) => ({
            ...p.state.publicChat(c),
            user_email: p.state.users.get(c.userId)?.email,
            user_typing: c.user_typing,
            messages: p.state.messages.get(c.id) ?? [],
          })),
        },
      }),
    },

    {
      method: "POST",
      path: "/__sim/support/chats/:id/messages",
      handler: (ctx) => {
        const chat = p.state.chats.get(ctx.params.id ?? "");
        if (!chat) throw notFound("No such chat");
        p.support.staffMessage(chat, reqString(objectBody(ctx.body), "text", { max: 10_000 }));
        return { json: { messages: p.state.messages.get(chat.id) } };
      },
    },

    {
      method: "POST",
      path: "/__sim/support/chats/:id/status",
      handler: (ctx) => {
        const chat = p.state.chats.get(ctx.params.id ?? "");
        if (!chat) throw notFound("No such chat");
        const status = reqString(objectBody(ctx.body), "status", { max: 32 });
        p.support.setStatus(chat, status);
        return { json: { chat: p.state.publicChat(chat) } };
      },
    },

    {
      method: "POST",
      path: "/__sim/support/chats/:id/typing",
      handler: (ctx) => {
        const chat = p.state.chats.get(ctx.params.id ?? "");
        if (!chat) throw notFound("No such chat");
        const typing = optBool(objectBody(ctx.body), "typing") ?? true;
        p.support.publish(chat.userId, "typing", { chat_id: chat.id, sender: "support", typing });
        return { json: { ok: true } };
      },
    },

    {
      method: "POST",
      path: "/__sim/support/reply-delay",
      handler: (ctx) => {
        const ms = optNumber(objectBody(ctx.body), "ms", 0, 600_000);
        if (ms === undefined) throw badRequest('Field "ms" is required');
        p.support.setReplyDelay(ms);
        return { json: { support_reply_ms: ms } };
      },
    },

    {
      method: "GET",
      path: "/__sim/crash-reports",
      handler: () => ({
        json: {
          reports: p.state.crashReports.map((r) => ({
            id: r.id,
            user_email: p.state.users.get(r.userId)?.email,
            received_at: r.received_at,
            bundle: r.bundle,
          })),
        },
      }),
    },

    {
      method: "POST",
      path: "/__sim/deployments",
      handler: (ctx) => {
        const body = objectBody(ctx.body);
        const user = userByEmail(body);
        const id = optString(body, "id") ?? p.state.nextId("dpl");
        p.state.deployments.set(id, {
          id,
          userId: user.id,
          project_name: reqString(body, "project_name"),
          client_ref: optString(body, "client_ref") ?? null,
          status: optString(body, "status") ?? "failed",
          error_message: optString(body, "error_message", { allowEmpty: true }) ?? null,
          build_log: optString(body, "build_log", { allowEmpty: true, trim: false }) ?? null,
          created_at: new Date().toISOString(),
        });
        return { status: 201, json: { id } };
      },
    },

    {
      method: "POST",
      path: "/__sim/reset",
      handler: () => {
        p.support.close();
        p.state.reset({ ...initial, recoveryCodes: [...initial.recoveryCodes] });
        p.support.setReplyDelay(initial.supportReplyMs);
        control.requests.length = 0;
        control.faults.length = 0;
        return { json: { reset: true } };
      },
    },
  ];
}
