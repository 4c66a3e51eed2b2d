// The one element the terminal stage lives in, moved between the places of the
// layout that can show terminals. It is moved, never re-created: re-creating it
// would end every shell.

interface Slot {
  element: HTMLElement;
  priority: number;
  sequence: number;
}

const slots: Slot[] = [];
let sequence = 0;
let hostElement: HTMLElement | null = null;

export function terminalHostElement(doc: Document = document): HTMLElement {
  if (hostElement === null) {
    hostElement = doc.createElement("div");
    hostElement.className = "terminal-host";
  }
  return hostElement;
}

function place(): void {
  const host = terminalHostElement();
  let best: Slot | undefined;
  for (const slot of slots) {
    if (best === undefined || slot.priority > best.priority) best = slot;
    else if (slot.priority === best.priority && slot.sequence > best.sequence) best = slot;
  }
  if (best === undefined) host.remove();
  else if (host.parentElement !== best.element) best.element.appendChild(host);
}

/** Offers `element` as a place for the terminals; the highest priority, then the latest, wins. */
export function registerTerminalSlot(element: HTMLElement, priority: number): () => void {
  sequence += 1;
  const slot = { element, priority, sequence };
  slots.push(slot);
  place();
  return () => {
    const index = slots.indexOf(slot);
    if (index >= 0) slots.splice(index, 1);
    place();
  };
}
