import { useEffect, useRef } from "react";
import { useFlashStore } from "./flashStore";

/** A faint full-window pulse; restarts whenever a flash is triggered. */
export function FlashOverlay() {
  const nonce = useFlashStore((state) => state.flashNonce);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = ref.current;
    if (!element || nonce === 0) return;
    element.classList.remove("is-flashing");
    // Reading layout restarts the animation on the same element.
    void element.offsetWidth;
    element.classList.add("is-flashing");
  }, [nonce]);
  return <div ref={ref} className="flash-overlay" aria-hidden data-testid="flash-overlay" />;
}
