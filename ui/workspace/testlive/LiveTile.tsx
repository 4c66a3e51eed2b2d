// One testing agent's browser: its newest frame, decoded before it replaces the one shown,
// and its pointer gliding to each new position with a ring for every click.
import { memo, useEffect, useRef, useState, type RefObject } from "react";
import { useTestLiveStore } from "../testLiveStore";
import { coverRect, frameBytes, pointOnCover, type LiveFrame } from "./frames";
import { latestDecoder, type LatestDecoder } from "./latestDecode";
import { ownEntry } from "../../engine/records";

function draw(canvas: HTMLCanvasElement, picture: ImageBitmap): void {
  const box = canvas.getBoundingClientRect();
  const scale = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(box.width * scale));
  const height = Math.max(1, Math.round(box.height * scale));
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  const context = canvas.getContext("2d");
  if (!context) return;
  const source = coverRect({ w: picture.width, h: picture.height }, { w: width, h: height });
  context.drawImage(picture, source.sx, source.sy, source.sw, source.sh, 0, 0, width, height);
}

/** The frame as a picture ready to draw; its memory is freed by `close()`, not by the GC. */
function decodeFrame(frame: LiveFrame): Promise<ImageBitmap> {
  if (typeof createImageBitmap !== "function") return Promise.reject(new Error("no decoder"));
  return createImageBitmap(new Blob([frameBytes(frame.b64)], { type: frame.mime }));
}

/**
 * Draws frames to a canvas, decoding one at a time and only the newest that waits; each
 * picture is closed once a newer one replaces it, so memory stays flat while frames stream.
 */
const FrameCanvas = memo(function FrameCanvas({ frame }: { frame: LiveFrame }) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const shown = useRef<ImageBitmap | null>(null);
  const decoder = useRef<LatestDecoder<LiveFrame> | null>(null);

  useEffect(() => {
    const frames = latestDecoder(
      decodeFrame,
      (picture) => {
        const canvas = canvasRef.current;
        if (!canvas) return picture.close();
        shown.current?.close();
        shown.current = picture;
        draw(canvas, picture);
      },
      (picture) => picture.close(),
    );
    decoder.current = frames;
    const canvas = canvasRef.current;
    const observer =
      canvas && typeof ResizeObserver !== "undefined"
        ? new ResizeObserver(() => {
            if (shown.current) draw(canvas, shown.current);
          })
        : null;
    if (canvas) observer?.observe(canvas);
    return () => {
      frames.close();
      observer?.disconnect();
      shown.current?.close();
      shown.current = null;
      decoder.current = null;
    };
  }, []);

  useEffect(() => decoder.current?.push(frame), [frame]);

  return <canvas ref={canvasRef} className="tl-tile__frame" />;
});

type BoxSize = { w: number; h: number };

/** The element's size, kept current as the grid lays it out anew. */
function useBoxSize(ref: RefObject<HTMLElement | null>): BoxSize {
  const [size, setSize] = useState<BoxSize>({ w: 0, h: 0 });
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => {
      const box = element.getBoundingClientRect();
      setSize((old) =>
        old.w === box.width && old.h === box.height ? old : { w: box.width, h: box.height },
      );
    };
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return size;
}

function Pointer({ id, box }: { id: string; box: BoxSize }) {
  const cursor = useTestLiveStore((s) => ownEntry(s.cursors, id));
  const frame = useTestLiveStore((s) => ownEntry(s.frames, id));
  if (!cursor) return null;
  const point = {
    x: Math.min(100, Math.max(0, cursor.x)),
    y: Math.min(100, Math.max(0, cursor.y)),
  };
  // The frame is cropped to cover the tile; the pointer goes where the picture shows that spot.
  const landed = frame ? pointOnCover(point, { w: frame.w, h: frame.h }, box) : point;
  if (!landed) return null;
  const { x, y } = landed;
  return (
    // The layer is the tile's size, so a translation in percent is a place on the tile; a
    // transform glides without laying the tile out again on every step.
    <div
      className="tl-pointer"
      style={{ transform: `translate(${x}%, ${y}%)` }}
      data-testid="tile-pointer"
    >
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
  const frame = useTestLiveStore((s) => ownEntry(s.frames, id));
  const screenRef = useRef<HTMLDivElement>(null);
  const box = useBoxSize(screenRef);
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
      <div className="tl-tile__screen" ref={screenRef}>
        {frame ? (
          <FrameCanvas frame={frame} />
        ) : (
          <div className="tl-tile__waiting">waiting for {name}&apos;s browser…</div>
        )}
        <Pointer id={id} box={box} />
      </div>
      <div className="tl-tile__name">
        {acting && <span className="tl-tile__live" aria-hidden />}
        {name}
      </div>
    </div>
  );
}
