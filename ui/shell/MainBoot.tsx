// The main window's first frame is the loading screen, drawn at once while the rest of the
// program (layout, chat, workspace views, and the Engine link they start) loads behind it.
import { lazy, Suspense, useState } from "react";
import { useFlashStore } from "./flashStore";
import { LoadingScreen } from "./LoadingScreen";

const MainApp = lazy(() => import("./MainApp").then((module) => ({ default: module.MainApp })));

export function MainBoot() {
  const [loaded, setLoaded] = useState(false);
  const finishLoading = () => {
    setLoaded(true);
    useFlashStore.getState().triggerFlash();
  };
  return (
    <>
      <Suspense fallback={null}>
        <MainApp loaded={loaded} />
      </Suspense>
      {!loaded && <LoadingScreen onDone={finishLoading} />}
    </>
  );
}
