import { useEffect, useRef, useState, type PointerEvent } from "react";
import {
  ANNOTATOR_COLOURS,
  displayScale,
  drawMarks,
  strokeWidth,
  type AnnotatorTool,
  type Mark,
} from "./annotatorGeometry";
import "./cards.css";

interface Props {
  src: string;
  filename: string;
  onDone: (file: File) => void;
  onCancel: () => void;
}

const TOOLS: Array<{ tool: AnnotatorTool; label: string }> = [
  { tool: "draw", label: "Draw" },
  { tool: "arrow", label: "Arrow" },
  { tool: "box", label: "Box" },
];

/** Pen, arrows and boxes over an image; the result is a PNG at the image's own resolution. */
export function ImageAnnotator({ src, filename, onDone, onCancel }: Props) {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const [image, setImage] = useState<HTMLImageElement | null>(null);
  const [tool, setTool] = useState<AnnotatorTool>("draw");
  const [colour, setColour] = useState<string>(ANNOTATOR_COLOURS[0]);
  const [marks, setMarks] = useState<Mark[]>([]);
  const drawing = useRef<Mark | null>(null);

  useEffect(() => {
    const img = new Image();
    // An image served by the Engine must be read with its CORS answer, or the finished
    // canvas could not be exported.
    if (!src.startsWith("blob:") && !src.startsWith("data:")) img.crossOrigin = "anonymous";
    img.onload = () => setImage(img);
    img.src = src;
  }, [src]);

  const width = image?.naturalWidth ?? 0;
  const height = image?.naturalHeight ?? 0;
  const scale = displayScale(width, height, window.innerWidth, window.innerHeight);

  const paint = (extra: Mark | null) => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx || !image) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    ctx.drawImage(image, 0, 0);
    drawMarks(ctx, extra ? [...marks, extra] : marks, strokeWidth(scale));
  };

  useEffect(() => {
    const canvas = canvasRef.current;
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx || !image) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    ctx.drawImage(image, 0, 0);
    drawMarks(ctx, marks, strokeWidth(scale));
  }, [image, marks, scale]);

  useEffect(() => {
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        onCancel();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onCancel]);

  const at = (event: PointerEvent<HTMLCanvasElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    return { x: (event.clientX - rect.left) / scale, y: (event.clientY - rect.top) / scale };
  };

  const finish = () => {
    if (!image) return;
    const out = document.createElement("canvas");
    out.width = width;
    out.height = height;
    const ctx = out.getContext("2d");
    if (!ctx) return;
    ctx.drawImage(image, 0, 0);
    drawMarks(ctx, marks, strokeWidth(scale));
    out.toBlob((blob) => {
      if (blob) onDone(new File([blob], filename, { type: "image/png" }));
    }, "image/png");
  };

  return (
    <div className="annotator" role="dialog" aria-modal="true" aria-label={`Annotate ${filename}`}>
      <div className="annotator__toolbar" role="toolbar" aria-label="Annotation tools">
        {TOOLS.map((t) => (
          <button
            key={t.tool}
            type="button"
            aria-pressed={tool === t.tool}
            onClick={() => setTool(t.tool)}
          >
            {t.label}
          </button>
        ))}
        <span className="annotator__colours" role="radiogroup" aria-label="Colour">
          {ANNOTATOR_COLOURS.map((c) => (
            <button
              key={c}
              type="button"
              role="radio"
              aria-checked={colour === c}
              aria-label={c}
              className="annotator__colour"
              style={{ background: c }}
              onClick={() => setColour(c)}
            />
          ))}
        </span>
        <button
          type="button"
          disabled={marks.length === 0}
          onClick={() => setMarks((m) => m.slice(0, -1))}
        >
          Undo
        </button>
        <button type="button" onClick={onCancel}>
          Cancel
        </button>
        <button type="button" className="annotator__done" disabled={!image} onClick={finish}>
          Done
        </button>
      </div>
      <canvas
        ref={canvasRef}
        className="annotator__canvas"
        width={Math.round(width * scale)}
        height={Math.round(height * scale)}
        onPointerDown={(event) => {
          event.currentTarget.setPointerCapture?.(event.pointerId);
          drawing.current = { tool, colour, points: [at(event)] };
        }}
        onPointerMove={(event) => {
          const mark = drawing.current;
          if (!mark) return;
          const p = at(event);
          mark.points = mark.tool === "draw" ? [...mark.points, p] : [mark.points[0] ?? p, p];
          paint(mark);
        }}
        onPointerUp={() => {
          const mark = drawing.current;
          drawing.current = null;
          if (mark && mark.points.length > 1) setMarks((m) => [...m, mark]);
        }}
      />
    </div>
  );
}
