// Ctrl+C in a pane with nothing selected.
import { invoke } from "./host";

/**
 * Whether the host interrupts by ending the shell's children (Windows, whose console has no job
 * control). Elsewhere the host writes the interrupt character in order with the keystrokes and
 * the terminal driver signals the foreground job, as in any terminal.
 */
export function hostEndsChildrenOnInterrupt(): boolean {
  return /Windows/.test(navigator.userAgent);
}

/**
 * Interrupts what the pane's shell runs. With job control the program decides what the
 * interrupt means (a REPL prints KeyboardInterrupt, an editor may ignore it) and draws its own
 * answer, so the pane adds nothing. When the host ended children instead, the pane shows "^C";
 * when there were none, the shell gets the character itself.
 */
export async function interruptPane(
  paneId: string,
  show: (text: string) => void,
  endsChildren: boolean = hostEndsChildrenOnInterrupt(),
): Promise<void> {
  const interrupted = await invoke<boolean>("terminal_interrupt", { id: paneId });
  if (!endsChildren) return;
  if (interrupted) show("^C\r\n");
  else await invoke("terminal_write", { id: paneId, data: "\u0003" });
}
