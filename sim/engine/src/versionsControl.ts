import { badRequest, type Route } from "../../shared/http";
import { objectBody, optBool, optNumber } from "../../shared/validate";
import type { Engine } from "./engine";
import { armRewindFailure, pushTimeline } from "./inbound/versions";

/** Control routes for versions: a project without Git, a rewind that fails part-way. */
export function versionsControlRoutes(engine: Engine): Route[] {
  return [
    {
      method: "POST",
      path: "/__sim/projects/:id/git",
      handler: (ctx) => {
        const id = ctx.params.id ?? "";
        if (!engine.store.getProject(id)) throw badRequest(`No project ${id}`);
        const available = optBool(objectBody(ctx.body), "available");
        if (available === undefined) throw badRequest('Field "available" is required');
        engine.store.updateState(id, (st) => {
          st.git_available = available;
        });
        pushTimeline(engine, id);
        return { json: { git_available: available } };
      },
    },
    {
      method: "POST",
      path: "/__sim/rewind-failure",
      handler: (ctx) => {
        const body = objectBody(ctx.body);
        if (optBool(body, "clear") === true) {
          armRewindFailure(engine, null);
          return { json: { armed: false } };
        }
        const atPct = optNumber(body, "at_pct", 0, 100) ?? 45;
        const message = typeof body.message === "string" ? body.message : "The rewind failed.";
        armRewindFailure(engine, { atPct, message });
        return { json: { armed: true, at_pct: atPct } };
      },
    },
  ];
}
