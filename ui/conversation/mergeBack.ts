// What comes back to a field (a failed send, a taken-back message) joins what the user
// typed there since it left; neither is written over.

/** The returned text first (it was written first), then what was typed since, a line apart. */
export function mergeText(returned: string, typedSince: string): string {
  if (returned.trim() === "") return typedSince;
  if (typedSince.trim() === "") return returned;
  // Already back (a second failure of the same send, or the user pasted it in again).
  if (typedSince.includes(returned)) return typedSince;
  return `${returned.replace(/\s+$/, "")}\n${typedSince.replace(/^\s*\n/, "")}`;
}

/** The returned items first, then the ones added since; an item held by both is kept once. */
export function mergeItems<T>(
  returned: readonly T[],
  addedSince: readonly T[],
  keyOf: (item: T) => string,
): T[] {
  const seen = new Set(returned.map(keyOf));
  return [...returned, ...addedSince.filter((item) => !seen.has(keyOf(item)))];
}
