// The composer's text field, reachable from the cards that hand focus back to it.
export const CHAT_INPUT_ID = "chat-input-text";

export function focusChatInput(): void {
  const field = document.getElementById(CHAT_INPUT_ID);
  if (field instanceof HTMLTextAreaElement) field.focus();
}

/** Whether keyboard focus is in a field that takes text (where "/" must type itself). */
export function isTextFieldFocused(): boolean {
  const active = document.activeElement;
  if (!(active instanceof HTMLElement)) return false;
  if (active.isContentEditable) return true;
  if (active instanceof HTMLTextAreaElement) return true;
  if (active instanceof HTMLInputElement) {
    return !["button", "checkbox", "radio", "color", "file", "submit", "reset", "range"].includes(
      active.type,
    );
  }
  return false;
}
