// The main window's first frame is the loading screen, drawn at once from the small first bundle;
// the rest of the program (layout, chat, workspace views, and the Engine link they start) is
// fetched once that frame is on screen and loads behind it.
import { lazy, Suspense, useEffect, useState } from "react";
import { useFlashStore } from "./flashStore";
import { LoadingScreen } from "./LoadingScreen";

/** The loading screen's first frame in the page itself, drawn before any of the UI's code runs. */
export const PREBOOT_SPLASH_ID = "preboot-splash";

const MainApp = lazy(() => import("./MainApp").then((module) => ({ default: module.MainApp })));

/** Calls `then` once the frame being rendered now has been drawn. */
function afterNextPaint(then: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(then, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

export function MainBoot() {
  const [painted, setPainted] = useState(false);
  const [loaded, setLoaded] = useState(false);
  useEffect(
    () =>
      afterNextPaint(() => {
        // For start-up benchmarks: the UI's own first frame is on screen.
        performance.mark("loading-screen-drawn");
        // The page's own copy of the screen's first frame is covered now.
        document.getElementById(PREBOOT_SPLASH_ID)?.remove();
        setPainted(true);
      }),
    [],
  );
  const finishLoading = () => {
    setLoaded(true);
    useFlashStore.getState().triggerFlash();
  };
  return (
    <>
      {painted && (
        // Hidden from assistive technology while the loading screen covers it: only one of
        // the two is there to be read at a time.
        <div className="main-boot__app" aria-hidden={loaded ? undefined : true}>
          <Suspense fallback={null}>
            <MainApp loaded={loaded} />
          </Suspense>
        </div>
      )}
      {!loaded && <LoadingScreen onDone={finishLoading} />}
    </>
  );
}
