// Sizes and shapes for the image annotator. Marks are kept in the image's own
// pixels so the finished picture keeps its full resolution.

export const ANNOTATOR_MIN_PX = 260;
export const ANNOTATOR_MARGIN_W = 140;
export const ANNOTATOR_MARGIN_H = 200;

export const ANNOTATOR_COLOURS = ["#EF4444", "#F59E0B", "#10B981", "#3B82F6", "#FFFFFF"] as const;

export type AnnotatorTool = "draw" | "arrow" | "box";

export interface Point {
  x: number;
  y: number;
}

export interface Mark {
  tool: AnnotatorTool;
  colour: string;
  points: Point[];
}

/**
 * The scale that shows the image within the window; a smaller image keeps its own size,
 * except that its longer side is shown at least 260 px.
 */
export function displayScale(width: number, height: number, winW: number, winH: number): number {
  if (width <= 0 || height <= 0) return 1;
  const boxW = Math.max(ANNOTATOR_MIN_PX, winW - ANNOTATOR_MARGIN_W);
  const boxH = Math.max(ANNOTATOR_MIN_PX, winH - ANNOTATOR_MARGIN_H);
  const fit = Math.min(1, boxW / width, boxH / height);
  const longer = Math.max(width, height);
  return longer * fit < ANNOTATOR_MIN_PX ? ANNOTATOR_MIN_PX / longer : fit;
}

/** Line width in image pixels: about 3 px on screen whatever the scale. */
export function strokeWidth(scale: number): number {
  return Math.max(1, 3 / scale);
}

/** The two ends of an arrow head at `to`, pointing away from `from`. */
export function arrowHead(from: Point, to: Point, size: number): [Point, Point] {
  const angle = Math.atan2(to.y - from.y, to.x - from.x);
  const spread = Math.PI / 7;
  return [
    { x: to.x - size * Math.cos(angle - spread), y: to.y - size * Math.sin(angle - spread) },
    { x: to.x - size * Math.cos(angle + spread), y: to.y - size * Math.sin(angle + spread) },
  ];
}

/** Draws the marks on a context whose units are image pixels. */
export function drawMarks(
  ctx: CanvasRenderingContext2D,
  marks: readonly Mark[],
  width: number,
): void {
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  ctx.lineWidth = width;
  for (const mark of marks) {
    const first = mark.points[0];
    const last = mark.points[mark.points.length - 1];
    if (first === undefined || last === undefined) continue;
    ctx.strokeStyle = mark.colour;
    ctx.beginPath();
    if (mark.tool === "box") {
      ctx.rect(first.x, first.y, last.x - first.x, last.y - first.y);
    } else if (mark.tool === "arrow") {
      ctx.moveTo(first.x, first.y);
      ctx.lineTo(last.x, last.y);
      const [a, b] = arrowHead(first, last, width * 5);
      ctx.moveTo(a.x, a.y);
      ctx.lineTo(last.x, last.y);
      ctx.lineTo(b.x, b.y);
    } else {
      ctx.moveTo(first.x, first.y);
      for (const p of mark.points.slice(1)) ctx.lineTo(p.x, p.y);
    }
    ctx.stroke();
  }
}
