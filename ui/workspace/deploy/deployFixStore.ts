// The "Fix a failed deploy" flow: a `norb://fix` link loads the platform's record of the
// deployment, finds the local project it came from and, on the user's word, opens that project
// and hands the failure to the agent.
import { create } from "zustand";
import { useConnectionStore } from "../../engine/connectionStore";
import { sendDeployFix } from "../../engine/outbound";
import { windowEffects } from "../../engine/windowEffects";
import { api } from "../../platform/api";
import { useAuthStore } from "../../platform/authStore";
import { PlatformRequestError } from "../../platform/request";
import { getStoredToken } from "../../platform/tokenStorage";
import { useQuarvelViewStore } from "../../shell/quarvelViewStore";
import { supportNavigation } from "../../shell/supportNavigation";
import { useCanvasStore } from "../canvasStore";
import { useProjectStore } from "../../platform/projectStore";
import { afterNextSnapshot } from "../../engine/dispatchTables";

export type FixStage =
  "signin" | "loading" | "error" | "ready" | "choose" | "unmatched" | "unconnected";

export interface DeploymentRecord {
  project_name?: string;
  client_ref?: string;
  status?: string;
  error_message?: string;
  build_log?: string;
}

export interface FixCandidate {
  id: string;
  name: string;
  path: string;
}

export interface FixRequest {
  deployId: string;
  linkName: string;
  stage: FixStage;
  deployment: DeploymentRecord | null;
  candidates: FixCandidate[];
  error: string | null;
  /** The project "Open and fix" went for, kept so a try that found NORB unconnected can repeat. */
  projectId?: string;
  /** "Open and fix" is waiting for the Engine link. */
  fixing?: boolean;
}

export interface DeployFixState {
  request: FixRequest | null;
  pendingLink: { deployId: string; name: string } | null;
  open: (deployId: string, name: string) => Promise<void>;
  fix: (projectId: string) => Promise<void>;
  retryPending: () => void;
  close: () => void;
}

/** How long "Open and fix" waits for the Engine link, and how often it looks. */
export const FIX_CONNECT_WAIT_MS = 8000;
export const FIX_CONNECT_POLL_MS = 100;

export const NOT_CONNECTED_TEXT = "NORB isn't connected yet. Try again in a moment.";
export const LOAD_FAILED_TEXT = "That deployment could not be loaded.";

const text = (value: unknown): string | undefined =>
  typeof value === "string" ? value : undefined;

/** The fields of the platform's answer that the flow uses, each kept only when it is text. */
export function toDeploymentRecord(raw: unknown): DeploymentRecord {
  const source = raw !== null && typeof raw === "object" ? (raw as Record<string, unknown>) : {};
  const record: DeploymentRecord = {};
  for (const key of [
    "project_name",
    "client_ref",
    "status",
    "error_message",
    "build_log",
  ] as const) {
    const value = text(source[key]);
    if (value !== undefined) record[key] = value;
  }
  return record;
}

function toCandidates(raw: unknown): FixCandidate[] {
  const matches = raw !== null && typeof raw === "object" ? (raw as { matches?: unknown }) : {};
  if (!Array.isArray(matches.matches)) return [];
  return matches.matches.flatMap((m: unknown) => {
    const entry = m !== null && typeof m === "object" ? (m as Record<string, unknown>) : {};
    const id = text(entry.id);
    return id ? [{ id, name: text(entry.name) ?? id, path: text(entry.path) ?? "" }] : [];
  });
}

/** The app's name the flow goes by: the record's own, else the one in the link. */
export function appName(request: Pick<FixRequest, "deployment" | "linkName">): string {
  return request.deployment?.project_name || request.linkName;
}

function signedIn(): boolean {
  return useAuthStore.getState().user !== null || getStoredToken() !== null;
}

function waitForConnection(): Promise<boolean> {
  if (useConnectionStore.getState().connected) return Promise.resolve(true);
  return new Promise((resolve) => {
    const started = Date.now();
    const timer = setInterval(() => {
      if (useConnectionStore.getState().connected) {
        clearInterval(timer);
        resolve(true);
      } else if (Date.now() - started >= FIX_CONNECT_WAIT_MS) {
        clearInterval(timer);
        resolve(false);
      }
    }, FIX_CONNECT_POLL_MS);
  });
}

/** Leaves the canvas, the Quarvel view and a popped-out support chat, then opens the project. */
function selectProject(projectId: string): void {
  useCanvasStore.getState().close();
  useQuarvelViewStore.getState().close();
  supportNavigation.get().closePopout();
  windowEffects.openProject(projectId);
}

export const useDeployFixStore = create<DeployFixState>()((set, get) => {
  /** Applies a change only while the dialog still shows that deployment. */
  const update = (deployId: string, change: Partial<FixRequest>) =>
    set((state) =>
      state.request?.deployId === deployId ? { request: { ...state.request, ...change } } : state,
    );

  return {
    request: null,
    pendingLink: null,

    open: async (deployId, name) => {
      const fresh = { deployId, linkName: name, deployment: null, candidates: [], error: null };
      if (!signedIn()) {
        set({ pendingLink: { deployId, name }, request: { ...fresh, stage: "signin" } });
        return;
      }
      set({ pendingLink: null, request: { ...fresh, stage: "loading" } });
      let deployment: DeploymentRecord;
      try {
        deployment = toDeploymentRecord(await api.getDeployment(deployId));
      } catch (error) {
        // A sign-in that has run out (the refresh failed too) is not a missing deployment: the
        // link waits for the user to sign in again, and then goes on by itself.
        if (error instanceof PlatformRequestError && error.status === 401 && !signedIn()) {
          if (get().request?.deployId === deployId) {
            set({ pendingLink: { deployId, name }, request: { ...fresh, stage: "signin" } });
          }
          return;
        }
        const message = error instanceof Error && error.message ? error.message : LOAD_FAILED_TEXT;
        update(deployId, { stage: "error", error: message });
        return;
      }
      let candidates: FixCandidate[] = [];
      try {
        candidates = toCandidates(
          await api.resolveDeployProject(deployment.project_name || name, deployment.client_ref),
        );
      } catch {
        // A failed look-up counts as no match: the dialog still shows what went wrong.
      }
      const stage: FixStage =
        candidates.length === 1 ? "ready" : candidates.length > 1 ? "choose" : "unmatched";
      update(deployId, { stage, deployment, candidates });
    },

    fix: async (projectId) => {
      const request = get().request;
      if (!request || request.fixing) return;
      update(request.deployId, { fixing: true });
      const connected = await waitForConnection();
      if (get().request?.deployId !== request.deployId) return;
      if (!connected) {
        update(request.deployId, {
          stage: "unconnected",
          error: NOT_CONNECTED_TEXT,
          projectId,
          fixing: false,
        });
        return;
      }
      const switching = useProjectStore.getState().selectedProjectId !== projectId;
      selectProject(projectId);
      const record = request.deployment ?? {};
      const send = () =>
        sendDeployFix({
          projectId,
          deployId: request.deployId,
          name: appName(request),
          status: record.status,
          errorMessage: record.error_message,
          buildLog: record.build_log,
        });
      // Into another project, the fix goes once its snapshot is shown: a snapshot landing after
      // the agent began would wipe the start of its reply.
      if (switching) afterNextSnapshot(send);
      else send();
      set({ request: null });
    },

    retryPending: () => {
      const pending = get().pendingLink;
      if (pending) void get().open(pending.deployId, pending.name);
    },

    close: () => set({ request: null, pendingLink: null }),
  };
});
