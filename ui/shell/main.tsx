// The page's first script is kept small so that it runs as soon as the page is parsed: it sets up
// what has to be in place before any view (the drag strips, crash reporting, the host's event
// stream) and then loads the window's program, whose React renderer is most of its weight, while
// the page's own copy of the loading screen's first frame is on screen.
import { installDragRegions } from "./dragRegion";
import { invoke, listen } from "./host";
import { initCrashReporter } from "../platform/crashReporter";
import { windowRoleFromHash } from "./windowRole";

// End-to-end tests reach the bridge module the way the views do.
if (navigator.webdriver) Object.assign(window, { __norbHost: { invoke, listen } });

installDragRegions();
const role = windowRoleFromHash(window.location.hash);
if (role === "main") initCrashReporter();
import("./renderRoot")
  .then(({ renderRoot }) => renderRoot(role))
  .catch((error: unknown) => console.error("[shell] the window's program did not load", error));
