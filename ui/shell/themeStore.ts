import { create } from "zustand";
import { readKey, writeKey } from "../platform/storage";

export type ThemeChoice = "system" | "dark" | "light";
export type ResolvedTheme = "dark" | "light";

export const THEME_KEY = "norb_theme";

export function readThemeChoice(): ThemeChoice {
  const stored = readKey(THEME_KEY);
  return stored === "dark" || stored === "light" || stored === "system" ? stored : "system";
}

function systemPrefersLight(): boolean {
  try {
    return window.matchMedia("(prefers-color-scheme: light)").matches;
  } catch {
    return false;
  }
}

export function resolveTheme(
  theme: ThemeChoice,
  prefersLight = systemPrefersLight(),
): ResolvedTheme {
  if (theme === "system") return prefersLight ? "light" : "dark";
  return theme;
}

function apply(resolved: ResolvedTheme): void {
  document.documentElement.setAttribute("data-theme", resolved);
}

export interface ThemeState {
  theme: ThemeChoice;
  resolved: ResolvedTheme;
  setTheme: (theme: ThemeChoice) => void;
}

const initial = readThemeChoice();

export const useThemeStore = create<ThemeState>()((set) => ({
  theme: initial,
  resolved: resolveTheme(initial),
  setTheme: (theme) => {
    writeKey(THEME_KEY, theme);
    const resolved = resolveTheme(theme);
    apply(resolved);
    set({ theme, resolved });
  },
}));

/** Re-resolves "system" whenever the system's scheme changes; returns the routine that stops. */
export function followSystemTheme(): () => void {
  let query: MediaQueryList;
  try {
    query = window.matchMedia("(prefers-color-scheme: light)");
  } catch {
    return () => undefined;
  }
  const onChange = () => {
    const { theme, resolved } = useThemeStore.getState();
    if (theme !== "system") return;
    const next = resolveTheme("system", query.matches);
    if (next !== resolved) {
      apply(next);
      useThemeStore.setState({ resolved: next });
    }
  };
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}
