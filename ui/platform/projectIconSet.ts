// The glyphs a project may name: the whole line-icon set, with its aliases. It is about a third
// of the first bundle's size, so it loads after start-up (as the package's single-file build, a
// module apart from the one the first bundle's own icons come from, so that they stay small);
// until it has, a project shows the file glyph.
import type { LucideIcon } from "lucide-react";
import { useEffect, useSyncExternalStore } from "react";

type IconSet = Record<string, unknown>;

let iconSet: IconSet | null = null;
let loading: Promise<void> | null = null;
const listeners = new Set<() => void>();

/** Loads the icon set once; later calls share the first load. */
export function loadProjectIcons(): Promise<void> {
  loading ??= import("lucide-react/dist/cjs/lucide-react.js").then(
    (module) => {
      iconSet = module as unknown as IconSet;
      for (const listener of listeners) listener();
    },
    (error: unknown) => {
      // A later glyph may try again; until then projects keep the file glyph.
      loading = null;
      console.warn("[icons] the project icon set did not load", error);
    },
  );
  return loading;
}

/** The named glyph, or null when the name is not an icon or the set has not loaded yet. */
export function projectIcon(name: string | null | undefined): LucideIcon | null {
  // Icon components are capitalised exports (aliases such as Home included); anything else
  // the package exports is not an icon.
  if (iconSet === null || !name || name === "Icon" || !/^[A-Z][A-Za-z0-9]*$/.test(name)) {
    return null;
  }
  if (!Object.hasOwn(iconSet, name)) return null;
  const found = iconSet[name];
  return typeof found === "object" && found !== null ? (found as LucideIcon) : null;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Whether the icon set is there; a component using it starts the load and re-renders after. */
export function useProjectIconsLoaded(): boolean {
  const loaded = useSyncExternalStore(subscribe, () => iconSet !== null);
  useEffect(() => {
    if (!loaded) void loadProjectIcons();
  }, [loaded]);
  return loaded;
}
