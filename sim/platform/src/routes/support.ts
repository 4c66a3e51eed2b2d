import { badRequest, HttpError, notFound, type Ctx, type Route } from "../../../shared/http";
import { objectBody, optString, reqBool, reqString } from "../../../shared/validate";
import { requireUser, type Platform } from "../platform";
import type { Chat } from "../state";

const ATTACHMENT_MAX = 10 * 1024 * 1024;
/** Types an attachment is served back as; anything else is served as plain bytes. */
const SAFE_TYPES = [
  "image/png",
  "image/jpeg",
  "image/gif",
  "image/webp",
  "application/pdf",
  "text/plain",
];

export function supportRoutes(p: Platform): Route[] {
  const { state, support } = p;

  function ownChat(ctx: Ctx): Chat {
    const { user } = requireUser(p, ctx);
    const chat = state.chats.get(ctx.params.id ?? "");
    if (!chat || chat.userId !== user.id) throw notFound("No such chat");
    return chat;
  }

  return [
    {
      method: "POST",
      path: "/support/chats",
      handler: (ctx) => {
        const { user } = requireUser(p, ctx);
        const body = objectBody(ctx.body);
        const type = reqString(body, "type");
        if (type !== "support" && type !== "bug")
          throw badRequest('"type" must be "support" or "bug"');
        const label = reqString(body, "label", { max: 200 });
        const chat = state.addChat(user.id, type, label);
        return { status: 201, json: { chat: state.publicChat(chat) } };
      },
    },

    {
      method: "GET",
      path: "/support/chats",
      handler: (ctx) => {
        const { user } = requireUser(p, ctx);
        const chats = [...state.chats.values()]
          .filter((c) => c.userId === user.id)
          .sort((a, b) => b.created_at.localeCompare(a.created_at))
          .map((c) => state.publicChat(c));
        return { json: { chats } };
      },
    },

    {
      method: "GET",
      path: "/support/chats/:id/messages",
      handler: (ctx) => {
        const chat = ownChat(ctx);
        const all = state.messages.get(chat.id) ?? [];
        const since = ctx.query.get("since");
        const index = since ? all.findIndex((m) => m.id === since) : -1;
        return { json: { messages: all.slice(index + 1) } };
      },
    },

    {
      method: "POST",
      path: "/support/chats/:id/messages",
      handler: (ctx) => {
        const chat = ownChat(ctx);
        const body = objectBody(ctx.body);
        const text = optString(body, "text", { max: 10_000, allowEmpty: true });
        const ids = body.attachment_ids ?? [];
        if (!Array.isArray(ids) || !ids.every((id) => typeof id === "string")) {
          throw badRequest('"attachment_ids" must be a list of ids');
        }
        for (const id of ids) {
          if (state.attachments.get(id)?.userId !== chat.userId) {
            throw badRequest(`Unknown attachment ${id}`);
          }
        }
        if (!text && ids.length === 0) throw badRequest("A message needs text or an attachment");
        if (chat.status === "closed") throw new HttpError(409, "This chat has ended");
        const message = state.addMessage(chat, "user", text, ids);
        support.publish(chat.userId, null, message);
        support.scheduleReply(chat);
        return { status: 201, json: { message } };
      },
    },

    {
      method: "POST",
      path: "/support/chats/:id/read",
      handler: (ctx) => {
        ownChat(ctx).unread_user = 0;
        return { json: { ok: true } };
      },
    },

    {
      method: "POST",
      path: "/support/chats/:id/end-response",
      handler: (ctx) => {
        const chat = ownChat(ctx);
        const accepted = reqBool(objectBody(ctx.body), "accepted");
        if (chat.status !== "pending_close") {
          throw new HttpError(409, "Support has not asked to end this chat");
        }
        support.setStatus(chat, accepted ? "closed" : "open");
        state.addMessage(
          chat,
          "system",
          accepted ? "Chat ended." : "You asked to keep this chat open.",
        );
        return { json: { chat: state.publicChat(chat) } };
      },
    },

    {
      method: "POST",
      path: "/support/chats/:id/typing",
      handler: (ctx) => {
        ownChat(ctx).user_typing = reqBool(objectBody(ctx.body), "typing");
        return { json: { ok: true } };
      },
    },

    {
      method: "POST",
      path: "/support/attachments",
      handler: (ctx) => {
        const { user } = requireUser(p, ctx);
        const body = objectBody(ctx.body);
        const name = reqString(body, "name", { max: 255 });
        const contentType = reqString(body, "content_type", { max: 128 }).toLowerCase();
        const data = reqString(body, "data_base64", {
          max: Math.ceil((ATTACHMENT_MAX * 4) / 3) + 4,
        });
        if (!/^[A-Za-z0-9+/]*={0,2}$/.test(data)) throw badRequest('"data_base64" is not Base64');
        const bytes = Buffer.from(data, "base64");
        if (bytes.length > ATTACHMENT_MAX)
          throw new HttpError(413, "Attachments are limited to 10 MB");
        const id = state.nextId("att");
        state.attachments.set(id, { id, userId: user.id, name, contentType, bytes });
        return {
          status: 201,
          json: {
            attachment: {
              id,
              name,
              content_type: contentType,
              size: bytes.length,
              is_image: contentType.startsWith("image/"),
            },
          },
        };
      },
    },

    {
      method: "GET",
      path: "/support/attachments/:id",
      handler: (ctx) => {
        const { user } = requireUser(p, ctx, "header-or-query");
        const a = state.attachments.get(ctx.params.id ?? "");
        if (!a || a.userId !== user.id) throw notFound("No such attachment");
        // Only known-harmless types are served as themselves; the rest download as bytes.
        const type = SAFE_TYPES.includes(a.contentType)
          ? a.contentType
          : "application/octet-stream";
        const disposition = type.startsWith("image/") ? "inline" : "attachment";
        return {
          bytes: a.bytes,
          contentType: type,
          headers: {
            "Content-Disposition": `${disposition}; filename="${a.name.replace(/[^\w.\- ]/g, "_")}"`,
            "Cache-Control": "private, no-store",
          },
        };
      },
    },

    {
      method: "GET",
      path: "/support/stream",
      handler: (ctx) => {
        const { user } = requireUser(p, ctx, "query");
        const res = ctx.res;
        const origin = ctx.header("origin");
        res.writeHead(200, {
          "Content-Type": "text/event-stream; charset=utf-8",
          "Cache-Control": "no-store",
          Connection: "keep-alive",
          ...(origin ? { "Access-Control-Allow-Origin": origin, Vary: "Origin" } : {}),
        });
        res.write(": connected\n\n");
        support.subscribe(user.id, res);
        return { streaming: true };
      },
    },
  ];
}
