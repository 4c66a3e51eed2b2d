// Which design the preview shows: the latest (followed) or an older one.
import { Check, ChevronDown } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useCanvasStore } from "../canvasStore";
import { modifiedText, prettyName } from "./canvasLogic";

export function DesignPicker() {
  const files = useCanvasStore((s) => s.designFiles);
  const selected = useCanvasStore((s) => s.selectedFile);
  const latest = useCanvasStore((s) => s.latestFile);
  const following = useCanvasStore((s) => s.followDesigner);
  const [open, setOpen] = useState(false);
  const [openedAt, setOpenedAt] = useState(0);
  const rootRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (!rootRef.current?.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        e.stopPropagation();
        setOpen(false);
      }
    };
    const onResize = () => setOpen(false);
    window.addEventListener("mousedown", onDown);
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("resize", onResize);
    return () => {
      window.removeEventListener("mousedown", onDown);
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("resize", onResize);
    };
  }, [open]);

  if (files.length < 2) return null;
  const older = !following && selected !== null && selected !== latest;
  const pick = (name: string) => {
    setOpen(false);
    if (name === latest) useCanvasStore.getState().followLatest();
    else useCanvasStore.getState().selectFile(name);
  };
  return (
    <div className="design-picker" ref={rootRef}>
      <button
        type="button"
        className="design-picker__trigger"
        title={older ? "Viewing an older design" : "Which design to show"}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => {
          setOpenedAt(Date.now());
          setOpen((v) => !v);
        }}
      >
        <span>{selected ? prettyName(selected) : "Design"}</span>
        {following && <span className="design-badge is-latest">Latest</span>}
        {older && <span className="design-badge is-older">older</span>}
        <ChevronDown size={13} />
      </button>
      {open && (
        <div className="design-picker__menu" role="menu">
          {older && latest && (
            <button
              type="button"
              role="menuitem"
              className="design-picker__back"
              onClick={() => pick(latest)}
            >
              Back to latest — {prettyName(latest)}
            </button>
          )}
          {files.map((f) => (
            <button key={f.name} type="button" role="menuitem" onClick={() => pick(f.name)}>
              <span className="design-picker__check">
                {f.name === selected && <Check size={13} />}
              </span>
              <span className="design-picker__name">{prettyName(f.name)}</span>
              <span className="design-picker__meta">
                {f.name.toLowerCase() === "wireframe.html" ? "Wireframe" : "Mock"} ·{" "}
                {modifiedText(f.modifiedAt, openedAt)}
              </span>
              {f.name === latest && <span className="design-badge is-latest">Latest</span>}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
