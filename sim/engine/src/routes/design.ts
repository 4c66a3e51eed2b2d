import fs from "node:fs";
import { badRequest, notFound, type Route } from "../../../shared/http";
import type { Engine } from "../engine";
import { PREVIEW_HEADERS, previewPage } from "../designer/previewPage";
import {
  fileBody,
  insideWorkspace,
  listDesignFiles,
  listFolder,
  readDesignFile,
  workspaceDir,
} from "../designer/workspace";

/** Design files, their preview pages, and the read-only view of the project folder. */
export function designRoutes(engine: Engine): Route[] {
  const root = (id: string | undefined): string => {
    if (!id || !engine.store.getProject(id)) throw notFound("Project not found");
    return workspaceDir(engine.store, id);
  };
  const inside = (id: string | undefined, rel: string): string => {
    const resolved = insideWorkspace(root(id), rel);
    if (resolved === null) throw badRequest("Path must stay inside the project folder");
    return resolved;
  };
  return [
    {
      method: "GET",
      path: "/api/projects/:id/design-files",
      handler: (ctx) => ({
        json: listDesignFiles(root(ctx.params.id)),
        headers: { "Cache-Control": "no-store" },
      }),
    },
    {
      method: "GET",
      path: "/api/projects/:id/design-preview",
      handler: (ctx) => {
        const name = ctx.query.get("file") || "wireframe.html";
        const html = readDesignFile(root(ctx.params.id), name);
        if (html === null) throw notFound("Design file not found");
        return { html: previewPage(html), headers: PREVIEW_HEADERS };
      },
    },
    {
      method: "GET",
      path: "/api/projects/:id/file-tree",
      handler: (ctx) => {
        const folder = inside(ctx.params.id, ctx.query.get("dir") ?? "");
        fs.mkdirSync(root(ctx.params.id), { recursive: true });
        if (!fs.existsSync(folder) || !fs.statSync(folder).isDirectory()) {
          throw notFound("Folder not found");
        }
        return { json: { entries: listFolder(folder) } };
      },
    },
    {
      method: "GET",
      path: "/api/projects/:id/file-body",
      handler: (ctx) => {
        const file = inside(ctx.params.id, ctx.query.get("path") ?? "");
        if (!fs.existsSync(file) || !fs.statSync(file).isFile()) throw notFound("File not found");
        const body = fileBody(file);
        if (body.kind === "media") return { bytes: body.bytes, contentType: body.contentType };
        return { json: body };
      },
    },
  ];
}
