import { lazy, StrictMode, Suspense } from "react";
import { createRoot } from "react-dom/client";
import { installDragRegions } from "./dragRegion";
import { invoke, listen } from "./host";
import { initCrashReporter } from "../platform/crashReporter";
import { CrashBoundary } from "./CrashBoundary";
import { MainBoot, PREBOOT_SPLASH_ID } from "./MainBoot";
import { windowRoleFromHash } from "./windowRole";
import "../assets/styles.css";

// The other windows' programs stay out of the main window's first bundle.
const roots = {
  main: MainBoot,
  versions: lazy(() => import("./SecondaryRoots").then((m) => ({ default: m.VersionsRoot }))),
  testlive: lazy(() => import("./SecondaryRoots").then((m) => ({ default: m.TestLiveRoot }))),
};

// End-to-end tests reach the bridge module the way the views do.
if (navigator.webdriver) Object.assign(window, { __norbHost: { invoke, listen } });

installDragRegions();
const role = windowRoleFromHash(window.location.hash);
const Root = roots[role];
if (role === "main") initCrashReporter();
else document.getElementById(PREBOOT_SPLASH_ID)?.remove();
// Our own title bar takes over from the start-up drag strip.
document.getElementById("preboot-drag")?.remove();
const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <CrashBoundary>
        <Suspense fallback={null}>
          <Root />
        </Suspense>
      </CrashBoundary>
    </StrictMode>,
  );
}
