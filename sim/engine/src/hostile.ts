// A hostile Engine: before each message it sends, a few copies of it with one
// field broken (a null in a list, a value of another type, a key every object
// inherits, an empty or a 100,000-character text, deep nesting). The message
// itself follows, so the turn goes on as scripted and the window's state ends
// where the honest message leaves it.
import type { WireMessage } from "./types";

const HUGE = "x".repeat(100_000);

function nested(depth: number, asList: boolean): unknown {
  let value: unknown = "leaf";
  for (let i = 0; i < depth; i += 1) value = asList ? [value] : { a: value };
  return value;
}

/** Own keys named like the members every object inherits, as JSON.parse makes them. */
const PROTO_OBJECT = JSON.parse(
  '{"__proto__":{"polluted":"yes"},"constructor":{"prototype":{"polluted":"yes"}},"toString":"x","valueOf":"y"}',
) as unknown;
const PROTO_KEYS = ["__proto__", "constructor", "toString", "valueOf", "hasOwnProperty"];

/** The ways one field is broken. */
const BREAKS: ReadonlyArray<(value: unknown) => unknown> = [
  () => null,
  (value) => (Array.isArray(value) ? [null, ...value] : [null]),
  (value) => (typeof value === "string" ? 3 : typeof value === "number" ? "3" : "text"),
  (value) => (Array.isArray(value) ? { length: value.length } : [value]),
  () => ({}),
  () => "",
  () => HUGE,
  () => nested(300, true),
  () => nested(300, false),
  () => structuredClone(PROTO_OBJECT),
  () => PROTO_KEYS[1],
];

/** mulberry32: the same variants on every run. */
function prng(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

type Slot = { parent: Record<string, unknown> | unknown[]; key: string | number };

/** Every place in `root` a break can go, down to a few levels. */
function slots(root: Record<string, unknown> | unknown[], depth = 0): Slot[] {
  if (depth > 4) return [];
  const found: Slot[] = [];
  const keys: Array<string | number> = Array.isArray(root)
    ? root.map((_, i) => i)
    : Object.keys(root);
  for (const key of keys.slice(0, 20)) {
    found.push({ parent: root, key });
    const value = (root as Record<string | number, unknown>)[key];
    if (value !== null && typeof value === "object") {
      found.push(...slots(value as Record<string, unknown>, depth + 1));
    }
  }
  return found;
}

/** Sets an own key, even one named "__proto__", as JSON.parse on the other side would read it. */
function setOwn(parent: Record<string, unknown> | unknown[], key: string | number, value: unknown) {
  Object.defineProperty(parent, key, {
    value,
    enumerable: true,
    writable: true,
    configurable: true,
  });
}

export class HostileVariants {
  private readonly next: () => number;

  constructor(seed = 1) {
    this.next = prng(seed);
  }

  /** `count` copies of `message`, each with one field of its data broken. */
  of(message: WireMessage, count = 2): WireMessage[] {
    const variants: WireMessage[] = [];
    for (let i = 0; i < count; i += 1) {
      const copy = structuredClone(message) as WireMessage & { data?: Record<string, unknown> };
      const data = copy.data ?? {};
      copy.data = data;
      const places = slots(data);
      const pick = <T>(list: readonly T[]): T => list[Math.floor(this.next() * list.length)] as T;
      const breakValue = pick(BREAKS);
      if (places.length === 0 || this.next() < 0.15) {
        // A key of its own that every object also inherits.
        setOwn(data, pick(PROTO_KEYS), breakValue(undefined));
      } else {
        const { parent, key } = pick(places);
        setOwn(parent, key, breakValue((parent as Record<string | number, unknown>)[key]));
      }
      variants.push(copy);
    }
    return variants;
  }
}
