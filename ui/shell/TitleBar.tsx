import { Copy, Minus, Square, X } from "lucide-react";
import { useEffect, useState } from "react";
import { DRAG_REGION_ATTRIBUTE } from "./dragRegion";
import { appWindow } from "./window";

/** The window's own title bar: the wordmark drags the window, the buttons drive it. */
export function TitleBar() {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    let live = true;
    const refresh = () => {
      void appWindow.isMaximized().then((value) => {
        if (live) setMaximized(Boolean(value));
      });
    };
    refresh();
    window.addEventListener("resize", refresh);
    return () => {
      live = false;
      window.removeEventListener("resize", refresh);
    };
  }, []);

  const dragProps = { [DRAG_REGION_ATTRIBUTE]: "" };
  return (
    <header className="title-bar" {...dragProps}>
      <div className="title-bar__wordmark" {...dragProps}>
        NORB
      </div>
      <div className="title-bar__spacer" {...dragProps} />
      <div className="title-bar__controls">
        <button
          type="button"
          className="title-bar__button"
          aria-label="Minimize"
          title="Minimize"
          onClick={() => void appWindow.minimize()}
        >
          <Minus size={14} />
        </button>
        <button
          type="button"
          className="title-bar__button"
          aria-label={maximized ? "Restore" : "Maximize"}
          title={maximized ? "Restore" : "Maximize"}
          onClick={() => void appWindow.toggleMaximize()}
        >
          {maximized ? <Copy size={12} /> : <Square size={12} />}
        </button>
        <button
          type="button"
          className="title-bar__button title-bar__button--close"
          aria-label="Close"
          title="Close"
          onClick={() => void appWindow.close()}
        >
          <X size={14} />
        </button>
      </div>
    </header>
  );
}
