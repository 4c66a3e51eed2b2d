/** A random UUID for ids the UI makes (messages, steps, activities). */
export function newUuid(): string {
  return crypto.randomUUID();
}
