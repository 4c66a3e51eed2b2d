import { randomUUID } from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import type { Obj } from "../../../shared/validate";
import type { Engine } from "../engine";
import { readJson, writeJson } from "../jsonfile";
import { sleep, TurnAborted } from "../runner";
import { pageBefore, PAGE_SIZE } from "../snapshot";
import type { StoredMessage } from "../types";
import { EDIT_ANCHOR, EDIT_ANCHOR_LINE, EDIT_NEW, MOCK, WIREFRAME } from "./designs";
import { DESIGN_DIR, workspaceDir } from "./workspace";

interface DesignerRun {
  runId: string;
  controller: AbortController;
  /** Set when the user took the message back: the stopped reply is not kept either. */
  discard: boolean;
}

interface BackgroundCommand {
  projectId: string;
  agent: string;
}

/** Lines of a text, each with its newline, the way a file tool streams them. */
function linesOf(text: string): string[] {
  return text.match(/[^\n]*\n|[^\n]+$/g) ?? [];
}

/**
 * The designer agent of the stand-in: its own chat per project (stored apart from the main
 * chat), and one scripted run per message that writes a wireframe, then a mock, then edits it.
 */
export class DesignerDesk {
  private readonly runs = new Map<string, DesignerRun>();
  private readonly cache = new Map<string, StoredMessage[]>();
  private readonly background = new Map<string, BackgroundCommand>();

  constructor(private readonly engine: Engine) {}

  private file(projectId: string): string {
    return path.join(path.dirname(this.engine.store.uploadDir(projectId)), "designer.json");
  }

  messages(projectId: string): StoredMessage[] {
    let list = this.cache.get(projectId);
    if (!list) {
      const loaded = readJson<unknown>(this.file(projectId), () => [], this.engine.log);
      list = Array.isArray(loaded) ? (loaded as StoredMessage[]) : [];
      this.cache.set(projectId, list);
    }
    return list;
  }

  private save(projectId: string): void {
    writeJson(this.file(projectId), this.messages(projectId));
  }

  addMessage(projectId: string, message: StoredMessage): void {
    this.messages(projectId).push(message);
    this.save(projectId);
  }

  removeMessage(projectId: string, id: string): boolean {
    const list = this.messages(projectId);
    const at = list.findIndex((m) => m.id === id);
    if (at < 0) return false;
    list.splice(at, 1);
    this.save(projectId);
    return true;
  }

  busy(projectId: string): boolean {
    return this.runs.has(projectId);
  }

  snapshot(projectId: string, count = PAGE_SIZE) {
    const page = pageBefore(this.messages(projectId), undefined, undefined, count);
    return {
      designer_messages: page.messages,
      designer_busy: this.busy(projectId),
      designer_has_more: page.has_more,
    };
  }

  /** Stops the designer's run; the run itself sends its `agent_done`. */
  cancel(projectId: string, discard = false): boolean {
    const run = this.runs.get(projectId);
    if (!run) return false;
    run.discard = discard;
    run.controller.abort();
    return true;
  }

  /** Ends a backgrounded command; false when no such command runs. */
  cancelCommand(callId: string): boolean {
    const command = this.background.get(callId);
    if (!command) return false;
    this.background.delete(callId);
    this.engine.emit(command.projectId, {
      type: "command_background_ended",
      agent: command.agent,
      data: { call_id: callId, killed: true, exit_code: null },
    });
    return true;
  }

  forget(): void {
    for (const run of this.runs.values()) run.controller.abort();
    this.runs.clear();
    this.cache.clear();
    this.background.clear();
  }

  start(projectId: string, text: string): void {
    const run: DesignerRun = {
      runId: this.engine.nextId("run"),
      controller: new AbortController(),
      discard: false,
    };
    this.runs.set(projectId, run);
    void new DesignerScript(this.engine, this, projectId, run, text).play().finally(() => {
      if (this.runs.get(projectId) === run) this.runs.delete(projectId);
    });
  }

  holdBackground(callId: string, projectId: string): void {
    this.background.set(callId, { projectId, agent: "designer" });
  }
}

class DesignerScript {
  private readonly blocks: Obj[] = [];
  private text = "";

  constructor(
    private readonly engine: Engine,
    private readonly desk: DesignerDesk,
    private readonly projectId: string,
    private readonly run: DesignerRun,
    private readonly request: string,
  ) {}

  private get signal(): AbortSignal {
    return this.run.controller.signal;
  }

  private emit(type: string, data: Obj): void {
    this.engine.emit(this.projectId, {
      type,
      agent: "designer",
      data: { agent: "designer", run_id: this.run.runId, ...data },
    });
  }

  private pause(units: number): Promise<void> {
    return sleep(this.engine.paceMs() * units, this.signal);
  }

  private root(): string {
    return workspaceDir(this.engine.store, this.projectId);
  }

  async play(): Promise<void> {
    this.emit("agent_start", { resumed: false });
    try {
      // A moment before the first word, as a model takes to answer.
      await this.pause(10);
      await this.reason("Looking at the request and sketching a layout first.");
      await this.say(`On it: ${this.request.slice(0, 80)}\n\nI'll start with a wireframe.`);
      await this.writeFile("wireframe.html", WIREFRAME);
      await this.say("\n\nNow a coloured mock of the home page.");
      await this.writeFile("home-mock.html", MOCK);
      await this.readMock();
      await this.editMock();
      await this.command("ls design", "home-mock.html\nwireframe.html\n");
      await this.say("\n\nBoth designs are on the canvas — pick anything you'd like changed.");
      this.emit("reply_suggestion", { text: "Make the hero warmer" });
    } catch (err) {
      if (!(err instanceof TurnAborted)) {
        this.engine.log(`designer run failed: ${(err as Error).stack ?? err}`);
        this.emit("error", { message: `Designer failed: ${(err as Error).message}` });
      }
    } finally {
      this.flush();
      this.emit("agent_done", {});
    }
  }

  private async reason(text: string): Promise<void> {
    for (const piece of text.match(/\S+\s*/g) ?? []) {
      this.emit("token", { text: piece, is_reasoning: true });
      await this.pause(1);
    }
  }

  private async say(text: string): Promise<void> {
    for (const piece of text.match(/\S+\s*|\s+/g) ?? []) {
      this.emit("token", { text: piece, is_reasoning: false });
      this.text += piece;
      await this.pause(1);
    }
  }

  private textBlock(): void {
    if (this.text.trim() !== "") this.blocks.push({ type: "text", content: this.text.trim() });
    this.text = "";
  }

  private async tool(
    callId: string,
    name: string,
    label: string,
    doneLabel: string,
    extra: Obj,
    meta: Obj,
  ): Promise<void> {
    this.textBlock();
    this.emit("tool_call_start", { call_id: callId, tool_name: name, label, ...extra });
    await this.pause(4);
    this.emit("tool_call_result", {
      call_id: callId,
      tool_name: name,
      label: doneLabel,
      is_error: false,
      output: "",
      tool_meta: meta,
      ...extra,
    });
    this.blocks.push({
      type: "shimmer_status",
      toolCallId: callId,
      toolName: name,
      text: doneLabel,
      active: false,
      toolMeta: meta,
    });
  }

  private async writeFile(name: string, content: string): Promise<void> {
    const callId = this.engine.nextId("call");
    const rel = `${DESIGN_DIR}/${name}`;
    const base = { call_id: callId, tool_name: "create_file", file_path: rel, live: true };
    this.emit("tool_call_content_delta", { ...base, started: true });
    const file = path.join(this.root(), DESIGN_DIR, name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    let written = "";
    for (const line of linesOf(content)) {
      this.emit("tool_call_content_delta", { ...base, delta: line });
      written += line;
      await this.pause(1);
    }
    fs.writeFileSync(file, written);
    const lines = linesOf(content).length;
    await this.tool(
      callId,
      "create_file",
      `Writing ${rel}`,
      `Wrote ${rel}`,
      { file_path: rel },
      {
        kind: "write",
        path: rel,
        lineCount: lines,
        preview: linesOf(content)
          .slice(0, 6)
          .map((l) => l.replace(/\n$/, "")),
      },
    );
    this.emit("design_file_written", { file: name });
  }

  /** Reads the part of the mock it is about to change, as the canvas shows it. */
  private async readMock(): Promise<void> {
    const callId = this.engine.nextId("call");
    const rel = `${DESIGN_DIR}/home-mock.html`;
    const line = MOCK.split("\n").findIndex((l) => l.includes(EDIT_ANCHOR_LINE.trim())) + 1;
    const offset = Math.max(1, line - 2);
    const limit = 12;
    this.emit("designer_file_read", { path: rel, offset, limit });
    await this.tool(
      callId,
      "read_file",
      `Reading ${rel}`,
      `Read ${rel}#L${offset}-L${offset + limit - 1}`,
      { file_path: rel },
      { kind: "read", path: rel },
    );
  }

  private async editMock(): Promise<void> {
    const callId = this.engine.nextId("call");
    const rel = `${DESIGN_DIR}/home-mock.html`;
    const base = { call_id: callId, tool_name: "edit_file", file_path: rel, live: true };
    this.emit("tool_call_content_delta", {
      ...base,
      started: true,
      anchor: EDIT_ANCHOR,
      anchor_line: EDIT_ANCHOR_LINE,
    });
    // The edit streams slowly enough to be watched: this is what the file browser follows.
    for (const line of linesOf(EDIT_NEW)) {
      await this.pause(8);
      this.emit("tool_call_content_delta", {
        ...base,
        delta: line.endsWith("\n") ? line : `${line}\n`,
      });
    }
    await this.pause(8);
    const file = path.join(this.root(), rel);
    const before = fs.readFileSync(file, "utf8");
    fs.writeFileSync(file, before.replace(EDIT_ANCHOR, EDIT_NEW));
    await this.tool(
      callId,
      "edit_file",
      `Editing ${rel}`,
      `Edited ${rel}`,
      { file_path: rel },
      {
        kind: "edit",
        path: rel,
        added: 2,
        removed: 2,
      },
    );
    this.emit("designer_file_edit", { path: rel, removed: EDIT_ANCHOR, added: EDIT_NEW });
    this.emit("design_file_written", { file: "home-mock.html" });
  }

  private async command(command: string, output: string): Promise<void> {
    const callId = this.engine.nextId("call");
    this.textBlock();
    this.emit("tool_call_start", {
      call_id: callId,
      tool_name: "run_command",
      label: `Running ${command}`,
      command_info: { command, timeout_s: 30 },
    });
    await this.pause(3);
    this.emit("command_output", { call_id: callId, chunk: `\u001b[32m${output}\u001b[0m` });
    await this.pause(3);
    const meta = { kind: "bash", command, stdout: output, exitCode: 0 };
    this.emit("tool_call_result", {
      call_id: callId,
      tool_name: "run_command",
      label: `Ran ${command}`,
      is_error: false,
      output,
      tool_meta: meta,
    });
    this.blocks.push({
      type: "shimmer_status",
      toolCallId: callId,
      toolName: "run_command",
      text: `Ran ${command}`,
      active: false,
      output,
      toolMeta: meta,
    });
    // A preview server keeps running in the background until it is cancelled.
    const serveId = this.engine.nextId("call");
    const serve = "npx serve design";
    this.emit("tool_call_start", {
      call_id: serveId,
      tool_name: "run_command",
      label: `Running ${serve}`,
      command_info: { command: serve, timeout_s: 600 },
    });
    this.emit("command_output", { call_id: serveId, chunk: "Serving design/ on port 4173\n" });
    this.desk.holdBackground(serveId, this.projectId);
    this.emit("tool_call_result", {
      call_id: serveId,
      tool_name: "run_command",
      label: `Started ${serve}`,
      is_error: false,
      output: "",
      tool_meta: { kind: "bash", command: serve, stdout: "", backgrounded: true },
    });
  }

  /** Stores what the designer said and did, whether it finished or was stopped. */
  private flush(): void {
    this.textBlock();
    if (this.blocks.length === 0 || this.run.discard) return;
    this.desk.addMessage(this.projectId, {
      id: randomUUID(),
      role: "assistant",
      agent: "designer",
      content: JSON.stringify(this.blocks),
      created_at: new Date().toISOString(),
    });
  }
}
