// The ink button's throw: a drag that starts after a few pixels, a release that keeps the
// pointer's speed, friction, and the ease onto one of six resting places by the edges.
// All positions are the button's top-left corner inside the preview area.

export const DRAG_START_PX = 5;
export const FRAME_MS = 16;
export const MAX_SPEED = 30;
export const FRICTION = 0.945;
export const SETTLE_SPEED = 3.5;
export const EDGE_GAP = 10;
export const EASE = 0.09;
/** A press held still this long before release is put down, not thrown. */
export const REST_MS = 90;

export interface Area {
  width: number;
  height: number;
  /** The button's size. */
  buttonWidth: number;
  buttonHeight: number;
}

export type Side = "left" | "right";
export type Row = "top" | "middle" | "bottom";
export interface Anchor {
  side: Side;
  row: Row;
}

export interface Point {
  x: number;
  y: number;
}

export interface Sample extends Point {
  t: number;
}

export interface Resting {
  phase: "rest";
  x: number;
  y: number;
  anchor: Anchor;
}

export type Motion =
  | { phase: "coast"; x: number; y: number; vx: number; vy: number }
  | { phase: "settle"; x: number; y: number; anchor: Anchor }
  | Resting;

export const START_ANCHOR: Anchor = { side: "right", row: "top" };

export function isDrag(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) >= DRAG_START_PX;
}

function maxX(area: Area): number {
  return Math.max(0, area.width - area.buttonWidth);
}
function maxY(area: Area): number {
  return Math.max(0, area.height - area.buttonHeight);
}

/** Keeps the whole button inside the area (pinned to the top-left when the area is too small). */
export function clampToArea(p: Point, area: Area): Point {
  return {
    x: Math.min(Math.max(p.x, 0), maxX(area)),
    y: Math.min(Math.max(p.y, 0), maxY(area)),
  };
}

export function anchorPoint(anchor: Anchor, area: Area): Point {
  const x = anchor.side === "left" ? EDGE_GAP : area.width - EDGE_GAP - area.buttonWidth;
  const rows: Record<Row, number> = {
    top: EDGE_GAP,
    middle: (area.height - area.buttonHeight) / 2,
    bottom: area.height - EDGE_GAP - area.buttonHeight,
  };
  return clampToArea({ x, y: rows[anchor.row] }, area);
}

/** The resting place for a button that lands at `p`: its side by the middle, the nearest row. */
export function nearestAnchor(p: Point, area: Area): Anchor {
  const landed = clampToArea(p, area);
  const side: Side = landed.x + area.buttonWidth / 2 < area.width / 2 ? "left" : "right";
  let best: Row = "top";
  for (const row of ["top", "middle", "bottom"] as const) {
    const distance = Math.abs(anchorPoint({ side, row }, area).y - landed.y);
    if (distance < Math.abs(anchorPoint({ side, row: best }, area).y - landed.y)) best = row;
  }
  return { side, row: best };
}

/** Where a button moving at (vx, vy) per frame comes to a stop under friction alone. */
export function projectedLanding(p: Point, vx: number, vy: number): Point {
  const glide = 1 / (1 - FRICTION);
  return { x: p.x + vx * glide, y: p.y + vy * glide };
}

/**
 * The speed at release in pixels per frame, from the pointer's recent positions: measured over
 * the last frame's time, capped, and none when the pointer rested before letting go.
 */
export function releaseVelocity(samples: readonly Sample[], releasedAt: number): Point {
  const last = samples[samples.length - 1];
  if (last === undefined || releasedAt - last.t > REST_MS) return { x: 0, y: 0 };
  let from: Sample | undefined;
  for (let i = samples.length - 2; i >= 0; i -= 1) {
    from = samples[i];
    if (from !== undefined && last.t - from.t >= FRAME_MS) break;
  }
  if (from === undefined || last.t <= from.t) return { x: 0, y: 0 };
  const scale = FRAME_MS / (last.t - from.t);
  const vx = (last.x - from.x) * scale;
  const vy = (last.y - from.y) * scale;
  const speed = Math.hypot(vx, vy);
  if (speed <= MAX_SPEED) return { x: vx, y: vy };
  return { x: (vx * MAX_SPEED) / speed, y: (vy * MAX_SPEED) / speed };
}

function settleFrom(p: Point, vx: number, vy: number, area: Area): Motion {
  return {
    phase: "settle",
    x: p.x,
    y: p.y,
    anchor: nearestAnchor(projectedLanding(p, vx, vy), area),
  };
}

/** The motion that starts when the button is let go at `p` with the given speed. */
export function release(p: Point, velocity: Point, area: Area): Motion {
  const at = clampToArea(p, area);
  if (Math.hypot(velocity.x, velocity.y) < SETTLE_SPEED) {
    return settleFrom(at, velocity.x, velocity.y, area);
  }
  return { phase: "coast", x: at.x, y: at.y, vx: velocity.x, vy: velocity.y };
}

/** One display frame of the motion. A wall stops the button's speed across it. */
export function step(motion: Motion, area: Area): Motion {
  if (motion.phase === "rest") return motion;
  if (motion.phase === "coast") {
    const moved = { x: motion.x + motion.vx, y: motion.y + motion.vy };
    const at = clampToArea(moved, area);
    const vx = at.x === moved.x ? motion.vx * FRICTION : 0;
    const vy = at.y === moved.y ? motion.vy * FRICTION : 0;
    if (Math.hypot(vx, vy) < SETTLE_SPEED) return settleFrom(at, vx, vy, area);
    return { phase: "coast", x: at.x, y: at.y, vx, vy };
  }
  const target = anchorPoint(motion.anchor, area);
  const dx = target.x - motion.x;
  const dy = target.y - motion.y;
  if (Math.abs(dx) < 0.5 && Math.abs(dy) < 0.5) {
    return { phase: "rest", ...target, anchor: motion.anchor };
  }
  return { ...motion, x: motion.x + dx * EASE, y: motion.y + dy * EASE };
}

/** The motion run to its end, for when nothing is to be animated. */
export function finalPlace(motion: Motion, area: Area): Resting {
  let m = motion;
  while (m.phase === "coast") m = step(m, area);
  if (m.phase === "rest") return m;
  return { phase: "rest", ...anchorPoint(m.anchor, area), anchor: m.anchor };
}
