import { badRequest, HttpError, notFound, type Route } from "../../../shared/http";
import { objectBody, optString, reqString, type Obj } from "../../../shared/validate";
import { requireUser, type Platform } from "../platform";

const USERNAME = /^[A-Za-z0-9._]{1,17}$/;
const AVATAR_TYPES = ["image/jpeg", "image/png", "image/gif"];
const AVATAR_MAX = 1024 * 1024;

export function accountRoutes(p: Platform): Route[] {
  const { state } = p;
  const me = (ctx: Parameters<Route["handler"]>[0]) => requireUser(p, ctx).user;

  function password(body: Obj, key = "password"): string {
    return reqString(body, key, { trim: false, max: 200 });
  }

  return [
    {
      method: "PUT",
      path: "/account/profile",
      handler: (ctx) => {
        const user = me(ctx);
        const body = objectBody(ctx.body);
        const allowed = ["username", "full_name", "norb_calling", "work_description"];
        for (const key of Object.keys(body)) {
          if (!allowed.includes(key)) throw badRequest(`Field "${key}" cannot be changed here`);
        }
        const username = optString(body, "username");
        if (username !== undefined) {
          if (!USERNAME.test(username)) {
            throw badRequest("Usernames use letters, digits, . and _ (at most 17)");
          }
          if (state.usernameTaken(username, user.id))
            throw new HttpError(409, "Username is already taken");
        }
        const texts = {
          full_name: optString(body, "full_name", { max: 100, allowEmpty: true }),
          norb_calling: optString(body, "norb_calling", { max: 100, allowEmpty: true }),
          work_description: optString(body, "work_description", { max: 200, allowEmpty: true }),
        };
        if (username !== undefined) user.username = username;
        for (const [key, value] of Object.entries(texts)) {
          if (value !== undefined) user[key as keyof typeof texts] = value;
        }
        return { json: { user: state.publicUser(user) } };
      },
    },

    {
      method: "GET",
      path: "/account/username-available/:name",
      handler: (ctx) => {
        const user = me(ctx);
        const name = ctx.params.name ?? "";
        const available =
          USERNAME.test(name) &&
          (name.toLowerCase() === user.username.toLowerCase() ||
            !state.usernameTaken(name, user.id));
        return { json: { available } };
      },
    },

    {
      method: "PUT",
      path: "/account/email",
      handler: (ctx) => {
        const user = me(ctx);
        const body = objectBody(ctx.body);
        const email = reqString(body, "email", { max: 254 });
        if (!/^[^\s@]+@[^\s@]+$/.test(email)) throw badRequest("Please enter a valid email");
        if (!state.checkPassword(user, password(body)))
          throw new HttpError(403, "Incorrect password");
        const other = state.findUserByEmail(email);
        if (other && other.id !== user.id) throw new HttpError(409, "That email is already in use");
        user.email = email;
        return { json: { user: state.publicUser(user) } };
      },
    },

    {
      method: "PUT",
      path: "/account/password",
      handler: (ctx) => {
        const user = me(ctx);
        const body = objectBody(ctx.body);
        if (!state.checkPassword(user, password(body, "current_password"))) {
          throw new HttpError(403, "Current password is incorrect");
        }
        const next = password(body, "new_password");
        if (next.length < 6) throw badRequest("New password must be at least 6 characters");
        state.setPassword(user, next);
        return { json: { ok: true } };
      },
    },

    {
      method: "DELETE",
      path: "/account/account",
      handler: (ctx) => {
        const user = me(ctx);
        if (!state.checkPassword(user, password(objectBody(ctx.body)))) {
          throw new HttpError(403, "Incorrect password");
        }
        state.deleteUser(user);
        p.log(`deleted account ${user.username}`);
        return { json: { ok: true } };
      },
    },

    {
      method: "GET",
      path: "/account/usage",
      handler: (ctx) => {
        const user = me(ctx);
        const events = [...(state.usage.get(user.id) ?? [])].sort((a, b) =>
          b.occurred_at.localeCompare(a.occurred_at),
        );
        const used = events.reduce((sum, e) => sum + e.marked_up_cost_cents, 0);
        const now = new Date();
        const start = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), 1));
        const end = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() + 1, 1));
        return {
          json: {
            plan: "Pro",
            period_start: start.toISOString(),
            period_end: end.toISOString(),
            credits_total_cents: 2000,
            credits_used_cents: Math.round(used * 100) / 100,
            events,
          },
        };
      },
    },

    {
      method: "GET",
      path: "/account/capture-consent",
      handler: (ctx) => {
        const user = me(ctx);
        return {
          json: {
            capture_consent: user.capture_consent,
            retain_after_deletion: user.retain_after_deletion,
          },
        };
      },
    },

    {
      method: "PUT",
      path: "/account/capture-consent",
      handler: (ctx) => {
        const user = me(ctx);
        const body = objectBody(ctx.body);
        const keys = Object.keys(body);
        const key = keys[0];
        if (keys.length !== 1 || (key !== "capture_consent" && key !== "retain_after_deletion")) {
          throw badRequest('Send exactly one of "capture_consent" or "retain_after_deletion"');
        }
        if (typeof body[key] !== "boolean")
          throw badRequest(`Field "${key}" must be true or false`);
        user[key] = body[key];
        return {
          json: {
            capture_consent: user.capture_consent,
            retain_after_deletion: user.retain_after_deletion,
          },
        };
      },
    },

    {
      method: "PUT",
      path: "/account/avatar",
      handler: (ctx) => {
        const user = me(ctx);
        const body = objectBody(ctx.body);
        const type = reqString(body, "content_type", { max: 64 }).toLowerCase();
        if (!AVATAR_TYPES.includes(type)) throw badRequest("Use a JPG, PNG, or GIF.");
        const dataUrl = reqString(body, "image_base64", { max: 2 * AVATAR_MAX });
        const prefix = `data:${type};base64,`;
        if (!dataUrl.toLowerCase().startsWith(prefix)) {
          throw badRequest(`"image_base64" must be a data URL of type ${type}`);
        }
        const bytes = Buffer.from(dataUrl.slice(prefix.length), "base64");
        if (bytes.length === 0) throw badRequest("The image is empty");
        if (bytes.length > AVATAR_MAX) throw new HttpError(413, "Image must be 1 MB or smaller.");
        const version = (state.avatars.get(user.id)?.version ?? 0) + 1;
        state.avatars.set(user.id, { bytes, contentType: type, version });
        // A relative address: the app puts the platform base URL in front of it.
        user.avatar_url = `/avatars/${encodeURIComponent(user.id)}?v=${version}`;
        return { json: { user: state.publicUser(user) } };
      },
    },

    {
      method: "DELETE",
      path: "/account/avatar",
      handler: (ctx) => {
        const user = me(ctx);
        state.avatars.delete(user.id);
        user.avatar_url = null;
        return { json: { user: state.publicUser(user) } };
      },
    },

    {
      method: "GET",
      path: "/avatars/:id",
      handler: (ctx) => {
        const avatar = state.avatars.get(ctx.params.id ?? "");
        if (!avatar) throw notFound("No such avatar");
        return {
          bytes: avatar.bytes,
          contentType: avatar.contentType,
          headers: { "Cache-Control": "public, max-age=60" },
        };
      },
    },
  ];
}
