import { badRequest, notFound, type Route } from "../../../shared/http";
import { isObj, objectBody, reqString } from "../../../shared/validate";
import { requireUser, type Platform } from "../platform";

const KINDS = ["webview_error", "unclean_shutdown", "engine_down", "agent_error"];

export function crashRoutes(p: Platform): Route[] {
  const { state } = p;
  return [
    {
      method: "POST",
      path: "/crash-reports",
      handler: (ctx) => {
        const { user } = requireUser(p, ctx);
        const body = objectBody(ctx.body);
        reqString(body, "app_version", { max: 64 });
        reqString(body, "os", { max: 32 });
        reqString(body, "occurred_at", { max: 64 });
        const kind = reqString(body, "kind");
        if (!KINDS.includes(kind)) throw badRequest(`"kind" must be one of ${KINDS.join(", ")}`);
        if (!isObj(body.error) || typeof body.error.message !== "string") {
          throw badRequest('"error" must be an object with a "message"');
        }
        if (body.logs !== undefined && !isObj(body.logs))
          throw badRequest('"logs" must be an object');
        if (body.context !== undefined && !isObj(body.context)) {
          throw badRequest('"context" must be an object');
        }
        const id = state.nextId("crash");
        state.crashReports.push({
          id,
          userId: user.id,
          received_at: new Date().toISOString(),
          bundle: body,
        });
        // The team answers crash reports in a support chat of their own.
        const chat = state.addChat(user.id, "crash", `Crash report: ${kind.replace(/_/g, " ")}`);
        state.addMessage(
          chat,
          "system",
          "We received your crash report. Thank you for sending it.",
        );
        p.log(`crash report ${id} (${kind})`);
        return { status: 201, json: { id } };
      },
    },
  ];
}

export function deploymentRoutes(p: Platform): Route[] {
  return [
    {
      method: "GET",
      path: "/deployments/:id",
      handler: (ctx) => {
        const { user } = requireUser(p, ctx);
        const d = p.state.deployments.get(ctx.params.id ?? "");
        if (!d || d.userId !== user.id) throw notFound("Deployment not found");
        const { userId: _owner, ...record } = d;
        return { json: record };
      },
    },
  ];
}
