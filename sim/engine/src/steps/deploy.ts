// Deployment steps and the developer's closing summary of changed files.
import type { Obj } from "../../../shared/validate";
import type { ScenarioStep } from "../scenario";
import type { Store } from "../store";

export const DEPLOY_STEP_FIELDS = {
  deploy_started: { name: "string" },
  deploy_progress: { name: "string", phase: "string", message: "string" },
  deploy_log: { name: "string", line: "text-or-lines" },
  deploy_done: { name: "string", url: "string" },
  deploy_failed: { name: "string", error: "string" },
  dev_summary: { files: "array" },
} as const;

export function isDeployStep(action: string): action is keyof typeof DEPLOY_STEP_FIELDS {
  return Object.hasOwn(DEPLOY_STEP_FIELDS, action);
}

export interface DeployStepContext {
  projectId: string;
  store: Store;
  emit(type: string, data: Obj): void;
  pause(units: number): Promise<void>;
}

export async function runDeployStep(ctx: DeployStepContext, s: ScenarioStep): Promise<void> {
  const name = s.name as string;
  switch (s.do) {
    case "deploy_started":
      ctx.emit("deploy_started", { name });
      return;
    case "deploy_progress":
      ctx.emit("deploy_progress", { name, phase: s.phase, message: s.message });
      return;
    case "deploy_log": {
      const lines = Array.isArray(s.line) ? (s.line as string[]) : [s.line as string];
      for (const line of lines) {
        ctx.emit("deploy_log", { name, line });
        await ctx.pause(1);
      }
      return;
    }
    case "deploy_done": {
      const last = { name, url: s.url as string, deployed_at: new Date().toISOString() };
      ctx.store.updateState(ctx.projectId, (st) => {
        st.last_deploy = last;
      });
      ctx.emit("deploy_done", { name, url: last.url });
      return;
    }
    case "deploy_failed":
      ctx.emit("deploy_failed", { name, error: s.error });
      return;
    case "dev_summary":
      ctx.emit("dev_summary", { files: s.files });
      return;
  }
}
