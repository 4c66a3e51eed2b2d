// A heavy developer run for load tests: the developer streams a long file while a command
// prints a great deal of coloured output, and the main chat streams its reply all along.
// Everything is generated from the step's numbers, so every run sends the same bytes.
import type { Obj } from "../../../shared/validate";
import type { ScenarioStep } from "../scenario";

export const WORKLOAD_FIELDS = {
  file_path: "string",
  file_lines: "number?",
  output_bytes: "number?",
  chunk_bytes: "number?",
  command: "string?",
  reply: "string?",
  tick_ms: "number?",
} as const;

export interface WorkloadContext {
  emit(type: string, agent: string | undefined, data: Obj): void;
  nextId(prefix: string): string;
  /** Adds main-chat reply text to the stored reply (the tokens are emitted here). */
  replyText(piece: string): void;
  /** Stores the written file in the project folder, as file tools do. */
  recordWrite(relative: string, content: string): void;
  /** Waits `ms` (0: only yields), ending the step when the turn is aborted. */
  sleep(ms: number): Promise<void>;
}

const ESC = "\u001b";

/** Line `i` (from 0) of the written file: small TypeScript functions, ten lines each. */
export function workloadFileLine(i: number): string {
  const n = Math.floor(i / 10);
  switch (i % 10) {
    case 0:
      return `export function total${n}(orders: Order[]): number {`;
    case 1:
      return `  // Orders of batch ${n}, summed without the cancelled ones.`;
    case 2:
      return "  let sum = 0;";
    case 3:
      return "  for (const order of orders) {";
    case 4:
      return '    if (order.status === "cancelled") continue;';
    case 5:
      return `    sum += order.amount * ${(n % 7) + 1};`;
    case 6:
      return "  }";
    case 7:
      return `  return Math.round(sum * ${100 + (n % 5)}) / 100;`;
    case 8:
      return "}";
    default:
      return "";
  }
}

/** Line `i` of the command's output: a build log with colours, bold and dim runs. */
export function workloadOutputLine(i: number): string {
  const stamp = `${ESC}[2m[${String(i).padStart(7, "0")}]${ESC}[22m`;
  const file = `${ESC}[36msrc/module${i % 97}/part${i % 13}.ts${ESC}[39m`;
  if (i % 50 === 49) {
    return `${stamp} ${ESC}[1;33mwarn${ESC}[0m ${file}: unused import ${ESC}[1morderId${ESC}[22m\n`;
  }
  return `${stamp} ${ESC}[32mok${ESC}[39m compiled ${file} in ${ESC}[33m${(i * 7) % 250} ms${ESC}[39m\n`;
}

/**
 * The command's output in chunks of `chunkBytes` characters, cut wherever the size falls (in
 * lines and escape sequences too, as a terminal's reads are); the whole ends at the end of the
 * line that reaches `totalBytes`.
 */
export function* workloadOutputChunks(totalBytes: number, chunkBytes: number): Generator<string> {
  let pending = "";
  let produced = 0;
  for (let i = 0; produced < totalBytes; i += 1) {
    const line = workloadOutputLine(i);
    pending += line;
    produced += line.length;
    while (pending.length >= chunkBytes) {
      yield pending.slice(0, chunkBytes);
      pending = pending.slice(chunkBytes);
    }
  }
  if (pending !== "") yield pending;
}

/** Word-sized pieces, the way a model's tokens arrive. */
function tokens(text: string): string[] {
  return text.match(/\S+\s*|\s+/g) ?? [];
}

export async function runWorkload(ctx: WorkloadContext, s: ScenarioStep): Promise<void> {
  const filePath = s.file_path as string;
  const fileLines = Math.max(1, Math.floor((s.file_lines as number | undefined) ?? 3000));
  const outputBytes = Math.max(1, Math.floor((s.output_bytes as number | undefined) ?? 1_000_000));
  const chunkBytes = Math.max(64, Math.floor((s.chunk_bytes as number | undefined) ?? 65_536));
  const command = (s.command as string | undefined) ?? "npm run build -- --verbose";
  const reply = tokens((s.reply as string | undefined) ?? "");
  const tickMs = Math.max(0, (s.tick_ms as number | undefined) ?? 16);

  // One tick carries a chunk of output, a slice of the file and a slice of the reply, sized so
  // that the three end together.
  const ticks = Math.ceil(outputBytes / chunkBytes);
  const linesPerTick = Math.ceil(fileLines / ticks);
  const tokensPerTick = Math.ceil(reply.length / ticks);

  const commandId = ctx.nextId("call");
  const writeId = ctx.nextId("call");
  ctx.emit("tool_call_start", "dev", {
    call_id: commandId,
    tool_name: "run_command",
    label: `Running ${command}`,
    command_info: { command, timeout_s: 600 },
  });
  const live = { call_id: writeId, tool_name: "create_file", file_path: filePath, live: true };
  ctx.emit("tool_call_content_delta", "dev", { ...live, started: true });

  const file: string[] = [];
  let sentTokens = 0;
  for (const chunk of workloadOutputChunks(outputBytes, chunkBytes)) {
    const slice: string[] = [];
    while (slice.length < linesPerTick && file.length < fileLines) {
      const line = workloadFileLine(file.length);
      file.push(line);
      slice.push(`${line}\n`);
    }
    if (slice.length > 0) {
      ctx.emit("tool_call_content_delta", "dev", { ...live, delta: slice.join("") });
    }
    ctx.emit("command_output", "dev", { call_id: commandId, chunk });
    for (const piece of reply.slice(sentTokens, sentTokens + tokensPerTick)) {
      ctx.emit("token", "main", { text: piece, is_reasoning: false, channel: "final" });
      ctx.replyText(piece);
    }
    sentTokens += tokensPerTick;
    await ctx.sleep(tickMs);
  }
  const content = `${file.join("\n")}\n`;
  ctx.recordWrite(filePath, content);
  ctx.emit("tool_call_start", "dev", {
    call_id: writeId,
    tool_name: "create_file",
    label: `Writing ${filePath}`,
    file_path: filePath,
  });
  ctx.emit("tool_call_result", "dev", {
    call_id: writeId,
    tool_name: "create_file",
    label: `Wrote ${filePath}`,
    is_error: false,
    tool_meta: { kind: "write", filePath, lineCount: fileLines, preview: file.slice(0, 5) },
  });
  ctx.emit("tool_call_result", "dev", {
    call_id: commandId,
    tool_name: "run_command",
    label: `Ran ${command}`,
    is_error: false,
    // The output was streamed; repeating it here would only double the bytes.
    tool_meta: { kind: "bash", stdout: "", backgrounded: false },
  });
}
