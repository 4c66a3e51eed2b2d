import { HttpError, notFound, type Route } from "../../../shared/http";
import { objectBody, reqString } from "../../../shared/validate";
import { clientIp, deviceName, requireUser, type Platform } from "../platform";

export function authRoutes(p: Platform): Route[] {
  const { state } = p;
  return [
    {
      method: "POST",
      path: "/auth/exchange",
      handler: (ctx) => {
        const code = reqString(objectBody(ctx.body), "code", { max: 200 });
        const user = state.takeCode(code);
        if (!user) throw new HttpError(400, "This sign-in link has expired or was already used");
        const device = deviceName(ctx.header("user-agent"));
        if (user.mfaSecret) {
          return {
            json: { mfa_required: true, mfa_token: state.startMfa(user, device, clientIp(ctx)) },
          };
        }
        const tokens = state.startSession(user, device, clientIp(ctx));
        p.log(`signed in ${user.username}`);
        return { json: { ...tokens, user: state.publicUser(user) } };
      },
    },

    {
      method: "POST",
      path: "/auth/2fa/verify",
      handler: (ctx) => {
        const body = objectBody(ctx.body);
        const mfaToken = reqString(body, "mfa_token", { max: 200 });
        const code = reqString(body, "code", { max: 64 });
        const result = state.verifyMfa(mfaToken, code);
        switch (result.kind) {
          case "ok":
            p.log(`signed in ${result.user.username} (two-factor)`);
            return { json: { ...result.tokens, user: state.publicUser(result.user) } };
          case "locked":
            throw new HttpError(429, "Too many attempts. Sign in again to get a new challenge.");
          case "unknown":
            throw new HttpError(401, "This verification has expired. Sign in again.");
          case "invalid":
            throw new HttpError(401, "That code is not valid.");
        }
      },
    },

    {
      method: "POST",
      path: "/auth/refresh",
      handler: (ctx) => {
        const token = reqString(objectBody(ctx.body), "refresh_token", { max: 200 });
        const issued = state.refresh(token);
        if (!issued) throw new HttpError(401, "Refresh token expired or revoked");
        return { json: issued };
      },
    },

    {
      method: "GET",
      path: "/auth/me",
      handler: (ctx) => ({ json: { user: state.publicUser(requireUser(p, ctx).user) } }),
    },

    {
      method: "GET",
      path: "/auth/sessions",
      handler: (ctx) => {
        const { user, session } = requireUser(p, ctx);
        const sessions = [...state.sessions.values()]
          .filter((s) => s.userId === user.id)
          .map((s) => ({
            id: s.id,
            device: s.device,
            ip: s.ip,
            last_activity: s.last_activity,
            is_current: s.id === session.id,
          }));
        return { json: { sessions } };
      },
    },

    {
      method: "DELETE",
      path: "/auth/sessions/all",
      handler: (ctx) => {
        const { user } = requireUser(p, ctx);
        const revoked = state.revokeSessions((s) => s.userId === user.id);
        return { json: { revoked } };
      },
    },

    {
      method: "DELETE",
      path: "/auth/sessions",
      handler: (ctx) => {
        const { user, session } = requireUser(p, ctx);
        const revoked = state.revokeSessions((s) => s.userId === user.id && s.id !== session.id);
        return { json: { revoked } };
      },
    },

    {
      method: "DELETE",
      path: "/auth/sessions/:id",
      handler: (ctx) => {
        const { user } = requireUser(p, ctx);
        const id = ctx.params.id;
        const revoked = state.revokeSessions((s) => s.userId === user.id && s.id === id);
        if (!revoked) throw notFound("No such session");
        return { json: { revoked } };
      },
    },
  ];
}
