import { notFound, type Route } from "../../../shared/http";
import { objectBody } from "../../../shared/validate";
import type { Engine } from "../engine";
import { settingsSetsOf, type SetKind } from "../settings-sets";

/** `GET /api/projects/:id/config[/:key]`, `PUT .../:key`, and the same under `/secrets`. */
export function settingsRoutes(engine: Engine): Route[] {
  const sets = settingsSetsOf(engine.store, engine.log);
  const project = (id: string | undefined) => {
    if (!id || !engine.store.getProject(id)) throw notFound("Project not found");
    return id;
  };
  return (["config", "secrets"] as SetKind[]).flatMap((kind): Route[] => [
    {
      method: "GET",
      path: `/api/projects/:id/${kind}`,
      handler: (ctx) => ({ json: sets.get(project(ctx.params.id), kind) }),
    },
    {
      method: "GET",
      path: `/api/projects/:id/${kind}/:key`,
      handler: (ctx) => {
        const set = sets.get(project(ctx.params.id), kind);
        const key = ctx.params.key ?? "";
        if (!Object.hasOwn(set.schema, key)) throw notFound(`No entry named ${key}`);
        return { json: { key, value: set.values[key] ?? null, schema: set.schema[key] } };
      },
    },
    {
      method: "PUT",
      path: `/api/projects/:id/${kind}/:key`,
      handler: (ctx) => {
        const id = project(ctx.params.id);
        const key = ctx.params.key ?? "";
        const body = objectBody(ctx.body);
        sets.setValue(id, kind, key, body.value);
        // The key is named; the value never is.
        engine.log(`${kind} ${key} saved on ${id}`);
        // Every window of the project follows, not only the one that saved.
        const set = sets.get(id, kind);
        engine.emit(id, {
          type: `${kind}_state`,
          data: { values: set.values, schema: set.schema },
        });
        return { json: { key, saved: true } };
      },
    },
  ]);
}
