import { badRequest, type Route } from "../../shared/http";
import { isObj, objectBody, optBool, optNumber } from "../../shared/validate";
import type { Engine } from "./engine";
import { generatedHistory, HISTORY_MAX } from "./history";
import { HostileVariants } from "./hostile";
import { parseScenario } from "./scenario";
import { PAGE_SIZE } from "./snapshot";
import type { StoredMessage, WireMessage } from "./types";
import { versionsControlRoutes } from "./versionsControl";

const ROLES = new Set(["user", "assistant", "system"]);

/** Test control API under `/__sim/`, mounted only when the Engine runs with test control on. */
export function controlRoutes(
  engine: Engine,
  initialPace: number,
  /** Takes the Engine off the network for a while: connections are refused. */
  goUnreachable: (ms: number) => void,
): Route[] {
  const connections = () => [...engine.connections.values()];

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
          current_project_id: engine.currentProjectId,
          pace_ms: engine.paceMs(),
          default_scenario: engine.defaultScenario,
          queued_scenarios: engine.queuedScenarios.map((s) => s.name),
          scenarios: [...engine.scenarios.keys()],
          busy_projects: engine.store
            .listProjects()
            .filter((p) => engine.busy(p.id))
            .map((p) => p.id),
          designer_busy_projects: engine.store
            .listProjects()
            .filter((p) => engine.designer.busy(p.id))
            .map((p) => p.id),
          connections: connections().map((c) => ({
            id: c.id,
            origin: c.origin,
            signed_in: c.token !== null,
            closed: c.closed,
            received: c.received.length,
          })),
          test_frames_sent: engine.currentProjectId
            ? (engine.live(engine.currentProjectId).testSession?.framesSent ?? 0)
            : 0,
        },
      }),
    },

    {
      method: "GET",
      path: "/__sim/received",
      handler: (ctx) => {
        const only = ctx.query.get("connection");
        const list = connections().filter((c) => only === null || String(c.id) === only);
        return {
          json: {
            connections: list.map((c) => ({ id: c.id, closed: c.closed, messages: c.received })),
          },
        };
      },
    },

    {
      method: "POST",
      path: "/__sim/send",
      handler: (ctx) => {
        const body = objectBody(ctx.body);
        const messages = body.messages ?? (body.message === undefined ? [] : [body.message]);
        if (!Array.isArray(messages) || messages.length === 0) {
          throw badRequest('Give "message" or a non-empty "messages" list');
        }
        for (const m of messages) {
          if (!isObj(m) || typeof m.type !== "string") {
            throw badRequest("Every message needs a string type");
          }
        }
        const target = optNumber(body, "connection", 1, Number.MAX_SAFE_INTEGER);
        const targets = connections().filter(
          (c) => !c.closed && (target === undefined || c.id === target),
        );
        for (const c of targets) for (const m of messages) c.send(m as WireMessage);
        return { json: { sent: messages.length, connections: targets.length } };
      },
    },

    {
      method: "POST",
      path: "/__sim/scenario",
      handler: (ctx) => {
        const body = objectBody(ctx.body);
        let scenario;
        if (typeof body.name === "string") {
          scenario = engine.scenarios.get(body.name);
          if (!scenario) throw badRequest(`Unknown scenario: ${body.name}`);
        } else if (body.scenario !== undefined) {
          try {
            scenario = parseScenario(body.scenario, "inline");
          } catch (err) {
            throw badRequest((err as Error).message);
          }
        } else {
          throw badRequest('Give a scenario "name" or an inline "scenario"');
        }
        if (optBool(body, "default") === true) {
          engine.scenarios.set(scenario.name, scenario);
          engine.defaultScenario = scenario.name;
        } else {
          engine.queuedScenarios.push(scenario);
        }
        return {
          json: {
            default_scenario: engine.defaultScenario,
            queued_scenarios: engine.queuedScenarios.map((s) => s.name),
          },
        };
      },
    },

    {
      method: "POST",
      path: "/__sim/pace",
      handler: (ctx) => {
        const ms = optNumber(objectBody(ctx.body), "ms", 0, 60_000);
        if (ms === undefined) throw badRequest('Field "ms" is required');
        engine.setPace(ms);
        return { json: { pace_ms: ms } };
      },
    },

    {
      method: "POST",
      path: "/__sim/hostile",
      handler: (ctx) => {
        const body = objectBody(ctx.body);
        const on = optBool(body, "on");
        if (on === undefined) throw badRequest('Field "on" is required');
        const seed = optNumber(body, "seed", 0, 2 ** 31) ?? 1;
        engine.hostile = on ? new HostileVariants(seed) : null;
        return { json: { hostile: on } };
      },
    },

    {
      method: "POST",
      path: "/__sim/snapshot-messages",
      handler: (ctx) => {
        const count = optNumber(objectBody(ctx.body), "count", 1, 100_000);
        if (count === undefined || !Number.isInteger(count)) {
          throw badRequest('Field "count" must be a whole number');
        }
        engine.snapshotMessages = count;
        return { json: { snapshot_messages: count } };
      },
    },

    {
      method: "GET",
      path: "/__sim/delete-codes",
      handler: () => ({
        json: {
          codes: Object.fromEntries(
            [...engine.deleteFlows].filter(([, f]) => f.code).map(([id, f]) => [id, f.code]),
          ),
        },
      }),
    },

    {
      method: "POST",
      path: "/__sim/delete-at-once",
      handler: (ctx) => {
        const enabled = optBool(objectBody(ctx.body), "enabled");
        if (enabled === undefined) throw badRequest('Field "enabled" is required');
        engine.deleteAtOnce = enabled;
        return { json: { delete_at_once: enabled } };
      },
    },

    {
      method: "POST",
      path: "/__sim/projects/:id/developed",
      handler: (ctx) => {
        const id = ctx.params.id ?? "";
        if (!engine.store.listProjects().some((p) => p.id === id)) {
          throw badRequest(`No project ${id}`);
        }
        const developed = optBool(objectBody(ctx.body), "developed") ?? true;
        engine.store.updateState(id, (st) => {
          st.developed = developed;
        });
        return { json: { developed } };
      },
    },

    {
      method: "POST",
      path: "/__sim/projects/:id/history",
      handler: (ctx) => {
        // A long project's chat, made here rather than sent: it replaces the project's messages.
        const id = ctx.params.id ?? "";
        if (!engine.store.getProject(id)) throw badRequest(`No project ${id}`);
        const count = optNumber(objectBody(ctx.body), "count", 1, HISTORY_MAX);
        if (count === undefined || !Number.isInteger(count)) {
          throw badRequest('Field "count" must be a whole number');
        }
        const history = generatedHistory(count);
        engine.store.changeMessages(id, (stored) => {
          stored.length = 0;
          for (const message of history) stored.push(message);
          return true;
        });
        return { json: { total: engine.store.messages(id).length } };
      },
    },

    {
      method: "POST",
      path: "/__sim/projects/:id/messages",
      handler: (ctx) => {
        const id = ctx.params.id ?? "";
        if (!engine.store.getProject(id)) throw badRequest(`No project ${id}`);
        const list = objectBody(ctx.body).messages;
        if (!Array.isArray(list) || list.length === 0) {
          throw badRequest('Give a non-empty "messages" list');
        }
        const added: StoredMessage[] = list.map((m: unknown, i) => {
          if (!isObj(m) || !ROLES.has(m.role as string)) {
            throw badRequest(`Message ${i}: "role" must be user, assistant or system`);
          }
          if (m.content === undefined) throw badRequest(`Message ${i}: "content" is required`);
          const message: StoredMessage = {
            id: typeof m.id === "string" && m.id ? m.id : engine.nextId("msg"),
            role: m.role as StoredMessage["role"],
            content: typeof m.content === "string" ? m.content : JSON.stringify(m.content),
            // One millisecond apart, the last just before now.
            created_at: new Date(Date.now() - list.length + i).toISOString(),
          };
          if (typeof m.agent === "string") message.agent = m.agent;
          return message;
        });
        engine.store.changeMessages(id, (stored) => {
          stored.push(...added);
          return true;
        });
        return { json: { added: added.length, total: engine.store.messages(id).length } };
      },
    },

    {
      method: "POST",
      path: "/__sim/disconnect",
      handler: () => {
        const open = connections().filter((c) => !c.closed);
        for (const c of open) c.close(1012, "closed by test control");
        return { json: { closed: open.length } };
      },
    },

    {
      method: "POST",
      path: "/__sim/reset",
      handler: (ctx) => {
        const body = objectBody(ctx.body);
        engine.stopAllTurns();
        engine.queuedScenarios.length = 0;
        engine.deleteFlows.clear();
        engine.deleteAtOnce = false;
        engine.snapshotMessages = PAGE_SIZE;
        engine.setPace(initialPace);
        for (const c of connections()) {
          if (c.closed) engine.connections.delete(c.id);
          else c.received.length = 0;
        }
        if (optBool(body, "data") === true) {
          for (const p of engine.store.listProjects()) engine.store.deleteProject(p.id);
          engine.currentProjectId = null;
        }
        return { json: { reset: true } };
      },
    },
    ...versionsControlRoutes(engine),
  ];
}
