// Follows the Engine's update reports; a report that is not newer than the
// running program is dropped so a stale Engine cannot offer a downgrade.
import { create } from "zustand";

export interface UpdateFields {
  status: string;
  version: string | null;
  file: string | null;
  installerPath: string | null;
  size: number;
  downloaded: number;
  bytesPerSec: number;
  notes: string;
  popoverOpen: boolean;
  autoOpened: boolean;
  appVersion: string | null;
  testFlow: boolean;
}

export interface UpdateState extends UpdateFields {
  applyStatus: (data: Record<string, unknown>) => void;
  setAppVersion: (version: string) => void;
  setPopoverOpen: (open: boolean) => void;
}

function initialFields(): UpdateFields {
  return {
    status: "none",
    version: null,
    file: null,
    installerPath: null,
    size: 0,
    downloaded: 0,
    bytesPerSec: 0,
    notes: "",
    popoverOpen: false,
    autoOpened: false,
    appVersion: null,
    testFlow: false,
  };
}

function versionPieces(version: string): number[] | null {
  const pieces = version.split(".").map((piece) => parseInt(piece, 10));
  return pieces.some((n) => Number.isNaN(n)) ? null : pieces;
}

/** Whether version `a` is newer than `b`, by their first three numeric pieces. */
export function isNewerVersion(a: string, b: string): boolean {
  const pa = versionPieces(a);
  const pb = versionPieces(b);
  if (pa === null || pb === null) return false;
  for (let i = 0; i < 3; i += 1) {
    const x = pa[i] ?? 0;
    const y = pb[i] ?? 0;
    if (x !== y) return x > y;
  }
  return false;
}

function staleWarning(version: string, running: string): void {
  console.warn(
    `[update] ignoring update_status for v${version} — not newer than running v${running} (stale engine?)`,
  );
}

const str = (value: unknown) => (typeof value === "string" ? value : undefined);
const num = (value: unknown) => (typeof value === "number" ? value : undefined);

export const useUpdateStore = create<UpdateState>()((set, get) => ({
  ...initialFields(),
  applyStatus: (raw) => {
    const state = get();
    let data = raw;
    const reported = str(data.status) ?? "none";
    const version = str(data.version);
    if (
      reported !== "none" &&
      data.test !== true &&
      state.appVersion !== null &&
      version !== undefined &&
      !isNewerVersion(version, state.appVersion)
    ) {
      staleWarning(version, state.appVersion);
      data = { status: "none" };
    }
    const status = str(data.status) ?? "none";
    const none = status === "none";
    const autoOpen = status === "ready" && state.status !== "ready" && !state.autoOpened;
    const pick = <T>(value: T | undefined, cleared: T, current: T): T =>
      value !== undefined ? value : none ? cleared : current;
    const next: Partial<UpdateFields> = {
      status,
      version: pick(str(data.version), null, state.version),
      file: pick(str(data.file), null, state.file),
      installerPath: pick(str(data.installer_path), null, state.installerPath),
      size: pick(num(data.size), 0, state.size),
      notes: pick(str(data.notes), "", state.notes),
      downloaded: num(data.downloaded) ?? (status === "downloading" ? state.downloaded : 0),
      bytesPerSec: num(data.bytes_per_sec) ?? 0,
      testFlow: none ? false : data.test === true,
    };
    if (autoOpen) Object.assign(next, { popoverOpen: true, autoOpened: true });
    if (none) Object.assign(next, { popoverOpen: false, autoOpened: false });
    set(next);
  },
  setAppVersion: (appVersion) => {
    set({ appVersion });
    const state = get();
    if (
      state.status !== "none" &&
      !state.testFlow &&
      state.version !== null &&
      !isNewerVersion(state.version, appVersion)
    ) {
      staleWarning(state.version, appVersion);
      set({ ...initialFields(), appVersion });
    }
  },
  setPopoverOpen: (popoverOpen) => set({ popoverOpen }),
}));
