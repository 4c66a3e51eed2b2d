import { lazy, StrictMode, Suspense } from "react";
import { createRoot } from "react-dom/client";
import { forgetSelectionForNextStart } from "../platform/projectStore";
import { holdKeysWhileClosing } from "./closingKeys";
import { CrashBoundary } from "./CrashBoundary";
import { MainBoot, PREBOOT_SPLASH_ID } from "./MainBoot";
import type { WindowRole } from "./windowRole";
import "../assets/styles.css";

// The other windows' programs stay out of the main window's bundles.
const roots = {
  main: MainBoot,
  versions: lazy(() => import("./SecondaryRoots").then((m) => ({ default: m.VersionsRoot }))),
  testlive: lazy(() => import("./SecondaryRoots").then((m) => ({ default: m.TestLiveRoot }))),
};

/** Draws the window's program into the page, over the page's own start-up frame. */
export function renderRoot(role: WindowRole): void {
  const Root = roots[role];
  if (role !== "main") document.getElementById(PREBOOT_SPLASH_ID)?.remove();
  // Our own title bar takes over from the start-up drag strip.
  document.getElementById("preboot-drag")?.remove();
  const container = document.getElementById("root");
  if (!container) return;
  // For the page's life: before any view, so that it runs first (see closingKeys).
  if (role === "main") holdKeysWhileClosing();
  createRoot(container).render(
    <StrictMode>
      <CrashBoundary onCrash={role === "main" ? forgetSelectionForNextStart : undefined}>
        <Suspense fallback={null}>
          <Root />
        </Suspense>
      </CrashBoundary>
    </StrictMode>,
  );
}
