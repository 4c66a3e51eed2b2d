// Tells the support staff that the user is typing: "true" once per burst,
// "false" 3000 ms after the last keystroke or when the message goes out.
export const TYPING_STOP_MS = 3000;

export class TypingSignal {
  private sent = false;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private chatId: string | null = null;

  constructor(private readonly send: (chatId: string, typing: boolean) => void) {}

  /** A change of the input while `chatId` is the current chat. */
  keystroke(chatId: string): void {
    if (this.chatId !== null && this.chatId !== chatId) this.reset();
    this.chatId = chatId;
    if (!this.sent) {
      this.sent = true;
      this.send(chatId, true);
    }
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => this.reset(), TYPING_STOP_MS);
  }

  /** Sends "false" when "true" was sent, and forgets the timer. */
  reset(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (this.sent && this.chatId !== null) this.send(this.chatId, false);
    this.sent = false;
  }
}
