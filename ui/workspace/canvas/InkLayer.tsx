// Drawing over the preview: pen, arrow, box and eraser. The stroke being drawn stays here
// and goes to the store on release; the overlay is redrawn at most once per frame.
import { ArrowUpRight, Eraser, PenLine, Square, Undo2, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useCanvasStore } from "../canvasStore";
import {
  drawStroke,
  erasedBy,
  INK_COLORS,
  newStrokeId,
  type InkStroke,
  type InkTool,
} from "./canvasLogic";
import { useInkButton } from "./useInkButton";

type Tool = InkTool | "eraser";

const TOOLS: Array<{ tool: Tool; label: string; icon: typeof PenLine }> = [
  { tool: "pen", label: "Pen", icon: PenLine },
  { tool: "arrow", label: "Arrow", icon: ArrowUpRight },
  { tool: "rect", label: "Box", icon: Square },
  { tool: "eraser", label: "Eraser (sweep a stroke)", icon: Eraser },
];

export function InkLayer() {
  const strokes = useCanvasStore((s) => s.inkStrokes);
  const scroll = useCanvasStore((s) => s.inkScroll);
  const [tool, setTool] = useState<Tool | null>(null);
  const [color, setColor] = useState<string>(INK_COLORS[0]);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const drawing = useRef<InkStroke | null>(null);
  const lastErase = useRef<[number, number] | null>(null);
  const frame = useRef(0);
  const { dockRef, opens, dragging, onPointerDown, swallowClick } = useInkButton();

  const redraw = () => {
    if (frame.current !== 0) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      const canvas = canvasRef.current;
      const ctx = canvas?.getContext("2d");
      if (!canvas || !ctx) return;
      const box = canvas.getBoundingClientRect();
      const ratio = window.devicePixelRatio || 1;
      if (canvas.width !== Math.round(box.width * ratio))
        canvas.width = Math.round(box.width * ratio);
      if (canvas.height !== Math.round(box.height * ratio))
        canvas.height = Math.round(box.height * ratio);
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.clearRect(0, 0, box.width, box.height);
      const { inkStrokes, inkScroll } = useCanvasStore.getState();
      for (const stroke of inkStrokes) drawStroke(ctx, stroke, inkScroll.x, inkScroll.y);
      if (drawing.current) drawStroke(ctx, drawing.current, inkScroll.x, inkScroll.y);
    });
  };

  useEffect(redraw, [strokes, scroll]);
  useEffect(() => {
    window.addEventListener("resize", redraw);
    return () => {
      window.removeEventListener("resize", redraw);
      cancelAnimationFrame(frame.current);
      frame.current = 0;
    };
    // redraw reads refs and the store only
  }, []);

  const pagePoint = (event: React.PointerEvent): [number, number] => {
    const box = event.currentTarget.getBoundingClientRect();
    const { inkScroll } = useCanvasStore.getState();
    return [event.clientX - box.left + inkScroll.x, event.clientY - box.top + inkScroll.y];
  };

  const erase = (to: [number, number]) => {
    const from = lastErase.current ?? to;
    lastErase.current = to;
    const store = useCanvasStore.getState();
    const hit = erasedBy(store.inkStrokes, from, to);
    if (hit.length > 0) store.removeInkStrokes(hit);
  };

  const onDown = (event: React.PointerEvent) => {
    if (tool === null || event.button !== 0) return;
    try {
      event.currentTarget.setPointerCapture(event.pointerId);
    } catch {
      // A pointer the system no longer knows: draw without capture.
    }
    const [x, y] = pagePoint(event);
    if (tool === "eraser") {
      lastErase.current = null;
      erase([x, y]);
      return;
    }
    drawing.current = { id: newStrokeId(), tool, color, points: [x, y, x, y] };
    redraw();
  };
  const onMove = (event: React.PointerEvent) => {
    if (tool === null) return;
    const [x, y] = pagePoint(event);
    if (tool === "eraser") {
      if (event.buttons & 1) erase([x, y]);
      return;
    }
    const stroke = drawing.current;
    if (!stroke) return;
    if (stroke.tool === "pen") stroke.points.push(x, y);
    else {
      stroke.points[2] = x;
      stroke.points[3] = y;
    }
    redraw();
  };
  const onUp = () => {
    lastErase.current = null;
    const stroke = drawing.current;
    drawing.current = null;
    if (!stroke) return;
    if (stroke.tool === "pen" && stroke.points.length > 4) stroke.points.splice(0, 2);
    useCanvasStore.getState().addInkStroke({ ...stroke, points: stroke.points.slice() });
  };

  const open = tool !== null;
  return (
    <>
      <canvas
        ref={canvasRef}
        className={`ink-layer${open ? " is-drawing" : ""}${tool === "eraser" ? " is-erasing" : ""}`}
        data-testid="ink-layer"
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={onUp}
        onPointerCancel={onUp}
      />
      <div
        ref={dockRef}
        className={`ink-dock opens-${opens}${open ? " is-open" : ""}${dragging ? " is-dragging" : ""}`}
        data-testid="ink-dock"
      >
        {open && (
          <div className="ink-toolbar" role="toolbar" aria-label="Ink">
            {TOOLS.map(({ tool: t, label, icon: Icon }) => (
              <button
                key={t}
                type="button"
                className={`ink-tool${tool === t ? " is-active" : ""}`}
                aria-label={label}
                aria-pressed={tool === t}
                title={label}
                onClick={() => setTool(t)}
              >
                <Icon size={15} />
              </button>
            ))}
            <span className="ink-sep" />
            {INK_COLORS.map((c) => (
              <button
                key={c}
                type="button"
                className={`ink-swatch${color === c ? " is-active" : ""}`}
                aria-label="Ink color"
                title="Ink color"
                style={{ background: c }}
                onClick={() => setColor(c)}
              />
            ))}
            <span className="ink-sep" />
            <button
              type="button"
              className="ink-tool"
              aria-label="Undo stroke"
              title="Undo stroke"
              disabled={strokes.length === 0}
              onClick={() => useCanvasStore.getState().undoInkStroke()}
            >
              <Undo2 size={15} />
            </button>
          </div>
        )}
        <button
          type="button"
          className={`ink-fab${open ? " is-active" : ""}`}
          aria-label="Ink tools"
          title="Ink tools"
          aria-expanded={open}
          onPointerDown={onPointerDown}
          onClick={() => {
            if (!swallowClick()) setTool(open ? null : "pen");
          }}
        >
          {open ? <X size={16} /> : <PenLine size={16} />}
        </button>
      </div>
    </>
  );
}
