// One testing agent's browser: its newest frame, decoded before it replaces the one shown,
// and its pointer gliding to each new position with a ring for every click.
import { memo, useEffect, useRef } from "react";
import { useTestLiveStore } from "../testLiveStore";
import { coverRect, type LiveFrame } from "./frames";

function draw(canvas: HTMLCanvasElement, image: HTMLImageElement): void {
  const box = canvas.getBoundingClientRect();
  const scale = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(box.width * scale));
  const height = Math.max(1, Math.round(box.height * scale));
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) return;
  const source = coverRect(
    { w: image.naturalWidth, h: image.naturalHeight },
    { w: width, h: height },
  );
  context.drawImage(image, source.sx, source.sy, source.sw, source.sh, 0, 0, width, height);
}

/** Draws frames to a canvas; a frame decoded after a newer one was drawn is dropped. */
const FrameCanvas = memo(function FrameCanvas({ frame }: { frame: LiveFrame }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const shown = useRef<{ seq: number; image: HTMLImageElement | null }>({ seq: 0, image: null });
  const requested = useRef(0);

  useEffect(() => {
    const seq = ++requested.current;
    const image = new Image();
    image.src = `data:${frame.mime};base64,${frame.b64}`;
    image.decode().then(
      () => {
        const canvas = canvasRef.current;
        if (!canvas || seq <= shown.current.seq) return;
        shown.current = { seq, image };
        draw(canvas, image);
      },
      () => undefined, // a frame that does not decode leaves the last one up
    );
  }, [frame]);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      const image = shown.current.image;
      if (image) draw(canvas, image);
    });
    observer.observe(canvas);
    return () => observer.disconnect();
  }, []);

  return <canvas ref={canvasRef} className="tl-tile__frame" />;
});

function Pointer({ id }: { id: string }) {
  const cursor = useTestLiveStore((s) => s.cursors[id]);
  if (!cursor) return null;
  const x = Math.min(100, Math.max(0, cursor.x));
  const y = Math.min(100, Math.max(0, cursor.y));
  return (
    <div className="tl-pointer" style={{ left: `${x}%`, top: `${y}%` }} data-testid="tile-pointer">
      {cursor.click > 0 && <span key={cursor.click} className="tl-pointer__ring" />}
      <svg width="18" height="18" viewBox="0 0 18 18" aria-hidden>
        <path d="M2 1.5l12.5 7.2-5.6 1.3-2.6 5.4z" fill="#fff" stroke="#111" strokeWidth="1.2" />
      </svg>
    </div>
  );
}

export interface LiveTileProps {
  id: string;
  name: string;
  acting: boolean;
  maximised: boolean;
  onToggle: () => void;
  onMenu: (x: number, y: number) => void;
}

export function LiveTile({ id, name, acting, maximised, onToggle, onMenu }: LiveTileProps) {
  const frame = useTestLiveStore((s) => s.frames[id]);
  const classes = ["tl-tile"];
  if (acting) classes.push("is-acting");
  if (maximised) classes.push("is-maximised");
  return (
    <div
      className={classes.join(" ")}
      data-testid="live-tile"
      data-agent-id={id}
      role="button"
      tabIndex={0}
      aria-label={maximised ? `Back to all browsers` : `Enlarge ${name}'s browser`}
      onClick={onToggle}
      onKeyDown={(event) => {
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          onToggle();
        }
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        onMenu(event.clientX, event.clientY);
      }}
    >
      <div className="tl-tile__screen">
        {frame ? (
          <FrameCanvas frame={frame} />
        ) : (
          <div className="tl-tile__waiting">waiting for {name}&apos;s browser…</div>
        )}
        <Pointer id={id} />
      </div>
      <div className="tl-tile__name">
        {acting && <span className="tl-tile__live" aria-hidden />}
        {name}
      </div>
    </div>
  );
}
