import { randomUUID } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { badRequest, notFound, type Route } from "../../../shared/http";
import type { Engine } from "../engine";

const MEDIA_TYPES: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  mp4: "video/mp4",
  webm: "video/webm",
  txt: "text/plain",
  pdf: "application/pdf",
  json: "application/json",
};

interface FilePart {
  filename: string;
  contentType: string | undefined;
  data: Buffer;
}

/** The part named `field` of a multipart/form-data body, or undefined. */
export function multipartFile(
  contentType: string | undefined,
  body: Buffer,
  field: string,
): FilePart | undefined {
  const match = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType ?? "");
  const boundary = match?.[1] ?? match?.[2];
  if (!boundary) return undefined;
  const delimiter = Buffer.from(`--${boundary}`);
  let at = body.indexOf(delimiter);
  while (at >= 0) {
    const start = at + delimiter.length;
    const next = body.indexOf(delimiter, start);
    if (next < 0) break;
    // Each part: CRLF, headers, blank line, content, CRLF before the next delimiter.
    const part = body.subarray(start, next);
    const headerEnd = part.indexOf("\r\n\r\n");
    if (headerEnd >= 0) {
      const headers = part.subarray(0, headerEnd).toString("utf8");
      const disposition = /content-disposition:([^\r\n]*)/i.exec(headers)?.[1] ?? "";
      const name = /\bname="([^"]*)"/i.exec(disposition)?.[1];
      const filename = /\bfilename="([^"]*)"/i.exec(disposition)?.[1];
      if (name === field && filename !== undefined) {
        let data = part.subarray(headerEnd + 4);
        if (data.subarray(-2).toString() === "\r\n") data = data.subarray(0, -2);
        const type = /content-type:\s*([^\r\n;]*)/i.exec(headers)?.[1]?.trim();
        return { filename, contentType: type || undefined, data };
      }
    }
    at = next;
  }
  return undefined;
}

/** The last segment of a client's file name, without anything that could reach another folder. */
export function safeFileName(raw: string): string {
  const last = raw.split(/[\\/]/).pop() ?? "";
  const cleaned = [...last]
    .filter((c) => c.charCodeAt(0) >= 0x20)
    .join("")
    .trim();
  if (cleaned === "" || cleaned === "." || cleaned === "..") return "file";
  return cleaned.slice(0, 120);
}

export function uploadRoutes(engine: Engine): Route[] {
  return [
    {
      method: "POST",
      path: "/api/projects/:id/upload",
      handler: (ctx) => {
        const id = ctx.params.id ?? "";
        if (!engine.store.getProject(id)) throw notFound("Project not found");
        const part = multipartFile(ctx.header("content-type"), ctx.rawBody, "file");
        if (!part) throw badRequest('Send the file as multipart form data in the field "file"');
        const filename = safeFileName(part.filename);
        const ext = path.extname(filename).slice(1).toLowerCase();
        const mediaType =
          part.contentType && part.contentType !== "application/octet-stream"
            ? part.contentType
            : (MEDIA_TYPES[ext] ?? "application/octet-stream");
        const dir = engine.store.uploadDir(id);
        fs.mkdirSync(dir, { recursive: true });
        // A fresh prefix keeps two uploads of the same name apart.
        const stored = path.join(dir, `${randomUUID().slice(0, 8)}-${filename}`);
        fs.writeFileSync(stored, part.data);
        engine.log(`upload for project ${id}: ${part.data.length} bytes`);
        return { json: { filename, path: stored, media_type: mediaType } };
      },
    },
    {
      // Stored uploads, as chat previews show them: one name, never a path.
      method: "GET",
      path: "/api/projects/:id/uploads/:name",
      handler: (ctx) => {
        const id = ctx.params.id ?? "";
        const name = ctx.params.name ?? "";
        if (!engine.store.getProject(id)) throw notFound("Project not found");
        const file = path.join(engine.store.uploadDir(id), name);
        if (safeFileName(name) !== name || !fs.existsSync(file)) throw notFound("Upload not found");
        const ext = path.extname(name).slice(1).toLowerCase();
        return {
          bytes: fs.readFileSync(file),
          contentType: MEDIA_TYPES[ext] ?? "application/octet-stream",
        };
      },
    },
  ];
}
