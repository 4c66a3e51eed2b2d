import { randomInt, randomUUID, timingSafeEqual } from "node:crypto";
import { badRequest, HttpError, notFound, type Route } from "../../../shared/http";
import { objectBody, optString, reqString, type Obj } from "../../../shared/validate";
import { maskEmail } from "../accounts";
import type { Engine } from "../engine";
import type { ProjectRecord } from "../types";

const NAME_MAX = 28;
const DESCRIPTION_MAX = 512;
const PATH_MAX = 1024;
const ICON = /^[A-Za-z][A-Za-z0-9]{0,39}$/;
const DELETE_FLOW_MS = 15 * 60_000;
const CODE_ATTEMPTS = 5;

function projectName(body: Obj): string {
  const name = reqString(body, "name", { max: NAME_MAX });
  // The name becomes the last segment of the project's folder, so it must stay one segment.
  const control = [...name].some((c) => c.charCodeAt(0) < 0x20);
  if (/[\\/]/.test(name) || control || name === "." || name === "..") {
    throw badRequest("Project name cannot contain slashes, backslashes or control characters");
  }
  return name;
}

/** The project folder: the chosen location plus the name, in the location's own path style. */
function projectPath(location: string, name: string): string {
  const windows = /^[A-Za-z]:/.test(location) || location.includes("\\");
  const sep = windows ? "\\" : "/";
  const base = location.replace(/[\\/]+$/, "");
  return `${base}${sep}${name}`;
}

function samePath(a: string, b: string): boolean {
  return a.replace(/\\/g, "/").toLowerCase() === b.replace(/\\/g, "/").toLowerCase();
}

function codesMatch(given: string, expected: string): boolean {
  const a = Buffer.from(given);
  const b = Buffer.from(expected);
  return a.length === b.length && timingSafeEqual(a, b);
}

export function projectRoutes(engine: Engine): Route[] {
  const store = engine.store;

  function project(id: string | undefined): ProjectRecord {
    const found = id ? store.getProject(id) : undefined;
    if (!found) throw notFound("Project not found");
    return found;
  }

  function newCode(): string {
    return engine.deleteCode ?? String(randomInt(0, 10000)).padStart(4, "0");
  }

  function remove(id: string): void {
    engine.cancel(id, "main");
    engine.cancel(id, "dev");
    store.deleteProject(id);
    engine.deleteFlows.delete(id);
    if (engine.currentProjectId === id) engine.currentProjectId = null;
    engine.log(`project ${id} deleted`);
  }

  function flow(id: string, step: "final_confirm" | "verify_code") {
    const f = engine.deleteFlows.get(id);
    if (!f || f.expiresAt < Date.now()) {
      throw new HttpError(409, "Confirm the project name first");
    }
    if (f.step !== step) {
      throw new HttpError(
        409,
        step === "final_confirm"
          ? "Enter the code we sent to finish deleting this project"
          : "This project does not need a code",
      );
    }
    return f;
  }

  return [
    { method: "GET", path: "/api/projects", handler: () => ({ json: store.listProjects() }) },

    {
      method: "POST",
      path: "/api/projects",
      handler: (ctx) => {
        const body = objectBody(ctx.body);
        const name = projectName(body);
        const description =
          optString(body, "description", { max: DESCRIPTION_MAX, allowEmpty: true }) ?? "";
        const location = reqString(body, "path", { max: PATH_MAX });
        const path = projectPath(location, name);
        if (store.listProjects().some((p) => samePath(p.path, path))) {
          throw new HttpError(409, "A project already exists at this path");
        }
        const record: ProjectRecord = {
          id: randomUUID(),
          name,
          description,
          path,
          icon: null,
          created_at: new Date().toISOString(),
        };
        store.addProject(record);
        engine.log(`project ${record.id} created`);
        return { status: 201, json: record };
      },
    },

    {
      method: "GET",
      path: "/api/projects/resolve-deploy",
      handler: (ctx) => {
        const name = ctx.query.get("name")?.trim().toLowerCase();
        if (!name) throw badRequest('Query parameter "name" is required');
        const ref = ctx.query.get("client_ref");
        const matches = store
          .listProjects()
          .filter((p) => p.id === ref || p.name.toLowerCase() === name)
          .map(({ id, name: n, path }) => ({ id, name: n, path }));
        return { json: { matches } };
      },
    },

    {
      method: "GET",
      path: "/api/projects/:id",
      handler: (ctx) => ({ json: project(ctx.params.id) }),
    },

    {
      method: "PATCH",
      path: "/api/projects/:id",
      handler: (ctx) => {
        const record = project(ctx.params.id);
        const body = objectBody(ctx.body);
        const fields: Partial<ProjectRecord> = {};
        for (const key of Object.keys(body)) {
          if (!["name", "description", "icon"].includes(key)) {
            throw badRequest(`Field "${key}" cannot be changed`);
          }
        }
        if (body.name !== undefined) fields.name = projectName(body);
        if (body.description !== undefined) {
          fields.description = optString(body, "description", {
            max: DESCRIPTION_MAX,
            allowEmpty: true,
          });
        }
        if (body.icon !== undefined) {
          if (body.icon !== null && (typeof body.icon !== "string" || !ICON.test(body.icon))) {
            throw badRequest('Field "icon" must be an icon name or null');
          }
          fields.icon = body.icon as string | null;
        }
        if (Object.keys(fields).length === 0) throw badRequest("Nothing to update");
        return { json: store.updateProject(record.id, fields) };
      },
    },

    {
      method: "GET",
      path: "/api/projects/:id/state",
      handler: (ctx) => {
        const record = project(ctx.params.id);
        const state = store.state(record.id);
        return {
          json: {
            project: record,
            current_phase: state.current_phase,
            current_milestone: state.current_milestone,
            steps: state.steps,
            testing_steps: state.testing_steps,
            message_count: store.messages(record.id).length,
            agents_busy: engine.busy(record.id),
          },
        };
      },
    },

    {
      method: "GET",
      path: "/api/projects/:id/usage",
      handler: (ctx) => {
        const usage = store.state(project(ctx.params.id).id).usage;
        const entries = Object.entries(usage);
        const round = (n: number) => Math.round(n * 100) / 100;
        return {
          json: {
            total_cents: round(entries.reduce((sum, [, u]) => sum + u.cents, 0)),
            calls: entries.reduce((sum, [, u]) => sum + u.calls, 0),
            by_agent: entries.map(([agent, u]) => ({ agent, cents: round(u.cents) })),
          },
        };
      },
    },

    {
      method: "GET",
      path: "/api/projects/:id/runtime",
      handler: (ctx) => {
        const usage = store.state(project(ctx.params.id).id).usage;
        const entries = Object.entries(usage);
        return {
          json: {
            total_ms: entries.reduce((sum, [, u]) => sum + u.ms, 0),
            by_agent: entries.map(([agent, u]) => ({ agent, ms: u.ms })),
          },
        };
      },
    },

    {
      method: "POST",
      path: "/api/projects/:id/delete/confirm",
      handler: (ctx) => {
        const record = project(ctx.params.id);
        const text = reqString(objectBody(ctx.body), "confirmation_text");
        if (text.toLowerCase() !== record.name.toLowerCase()) {
          throw badRequest("The confirmation text does not match the project name");
        }
        const expiresAt = Date.now() + DELETE_FLOW_MS;
        if (engine.deleteAtOnce && !store.state(record.id).developed) {
          remove(record.id);
          return { json: { deleted: true } };
        }
        if (!store.state(record.id).developed) {
          engine.deleteFlows.set(record.id, {
            step: "final_confirm",
            code: null,
            attempts: 0,
            expiresAt,
          });
          return { json: { deleted: false, step: "final_confirm" } };
        }
        // A project that has been developed needs a code sent to the account's e-mail.
        engine.deleteFlows.set(record.id, {
          step: "verify_code",
          code: newCode(),
          attempts: 0,
          expiresAt,
        });
        const email = engine.lastAccountEmail;
        return {
          json: {
            deleted: false,
            step: "verify_code",
            masked_email: email ? maskEmail(email) : "your account's e-mail address",
          },
        };
      },
    },

    {
      method: "POST",
      path: "/api/projects/:id/delete/final-confirm",
      handler: (ctx) => {
        const record = project(ctx.params.id);
        flow(record.id, "final_confirm");
        remove(record.id);
        return { json: { deleted: true } };
      },
    },

    {
      method: "POST",
      path: "/api/projects/:id/delete/verify-code",
      handler: (ctx) => {
        const record = project(ctx.params.id);
        const code = reqString(objectBody(ctx.body), "code", { max: 16 });
        const f = flow(record.id, "verify_code");
        if (!f.code || f.attempts >= CODE_ATTEMPTS) {
          f.code = null;
          return { json: { valid: false } };
        }
        if (!codesMatch(code, f.code)) {
          f.attempts += 1;
          return { json: { valid: false } };
        }
        remove(record.id);
        return { json: { valid: true } };
      },
    },

    {
      method: "POST",
      path: "/api/projects/:id/delete/resend-code",
      handler: (ctx) => {
        const record = project(ctx.params.id);
        const f = flow(record.id, "verify_code");
        f.code = newCode();
        f.attempts = 0;
        f.expiresAt = Date.now() + DELETE_FLOW_MS;
        return { json: { sent: true } };
      },
    },
  ];
}
