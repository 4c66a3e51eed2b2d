// A user at the program, for tests that play whole scenarios: three windows (main, versions,
// live test) on real sockets, answering what the Engine asks the way a person at the UI would.
import { randomUUID } from "node:crypto";
import { eventually, request, Window, type Received } from "../../test-support";

export interface UserOptions {
  url: string;
  projectId: string;
  token?: string;
}

/** What the user's main window says it has open, as its terminal panes would answer. */
const TERMINALS = [{ id: "pane-1", title: "Terminal 1", pane_title: "", cwd: "C:\\Projects\\app" }];

export class User {
  readonly windows: Window[] = [];
  private readonly seen = new Set<string>();
  private liveOpen = false;
  private imageGens = 0;
  private plannerFailed = false;
  private heldTimers = new Map<string, NodeJS.Timeout>();

  private constructor(
    private readonly opts: UserOptions,
    readonly main: Window,
    readonly versions: Window,
    readonly live: Window,
  ) {
    this.windows.push(main, versions, live);
    for (const w of this.windows) w.onMessage((m) => this.seen.add(m.type));
    main.onMessage((m) => this.answerMain(m));
    live.onMessage((m) => this.answerLive(m));
  }

  static async open(opts: UserOptions): Promise<User> {
    const token = opts.token ?? "token-user";
    const open = async () => {
      const win = await Window.open(opts.url);
      win.send("auth", { token });
      return win;
    };
    const [main, versions, live] = await Promise.all([open(), open(), open()]);
    main.send("project_switch", { project_id: opts.projectId });
    await main.next("project_state");
    versions.send("rewind_timeline_request");
    return new User(opts, main, versions, live);
  }

  /** The texts of every `error` the windows were sent. */
  errors(): string[] {
    return this.windows.flatMap((w) =>
      w.messages.filter((m) => m.type === "error").map((m) => String(m.data?.message)),
    );
  }

  /** Every message type any of the windows was sent. */
  receivedTypes(): Set<string> {
    return new Set(this.seen);
  }

  private answerMain(m: Received): void {
    const d = m.data ?? {};
    const send = (type: string, data: Record<string, unknown>) => {
      try {
        this.main.send(type, data);
      } catch {
        // The window is closing; nothing to answer.
      }
    };
    switch (m.type) {
      case "ta_session_started":
        // "Watch live": the live test window joins the session under way.
        if (!this.liveOpen) {
          this.liveOpen = true;
          this.live.sendRaw(
            JSON.stringify({ type: "ta_view_open", viewer_id: `viewer-${randomUUID()}` }),
          );
        }
        return;
      case "rewind_point_landed":
        // An impatient user rewinds to the new version while the agents still work.
        if (typeof d.point === "object" && d.point !== null && "id" in d.point) {
          this.versions.send("rewind_request", { point_id: (d.point as { id: unknown }).id });
        }
        return;
      case "request_gate":
        send("request_response", { request_id: d.request_id, accepted: true });
        return;
      case "questions_open": {
        const answers: Record<string, unknown> = {};
        for (const q of Array.isArray(d.questions) ? d.questions : []) {
          const options = Array.isArray(q?.options) ? q.options : [];
          answers[String(q?.id)] = options[0] ?? "No preference";
        }
        send("submit_questions", { batch_id: d.batch_id, answers });
        return;
      }
      case "agent_paused":
        send("agent_resume", { run_id: d.run_id });
        return;
      case "dev_status":
        if (d.status === "dev_error") send("retry_dev", { project_id: this.opts.projectId });
        return;
      case "tool_call_start":
        // A developer command still running after a while is stopped, as from its row.
        if (m.agent === "dev" && d.tool_name === "run_command" && typeof d.call_id === "string") {
          const id = d.call_id;
          this.heldTimers.set(
            id,
            setTimeout(() => send("cancel_command", { call_id: id }), 1500),
          );
        }
        return;
      case "tool_call_result":
      case "command_background_ended":
        if (typeof d.call_id === "string") {
          clearTimeout(this.heldTimers.get(d.call_id));
          this.heldTimers.delete(d.call_id);
        }
        return;
      case "image_gen_start":
        // Every second generation is cancelled within its window.
        this.imageGens += 1;
        if (this.imageGens % 2 === 0) send("cancel_image", { block_id: d.block_id });
        return;
      case "planner_error":
        this.plannerFailed = true;
        return;
      case "terminal_list_request":
        send("terminal_list_result", {
          request_id: d.request_id,
          dock_open: true,
          viewing_agent_terminal: false,
          terminals: TERMINALS,
        });
        return;
      case "terminal_read_request":
        send("terminal_read_result", {
          request_id: d.request_id,
          found: true,
          id: d.terminal_id,
          title: "Terminal 1",
          tracked_commands: 1,
          entries: [{ command: "npm run dev", output: "VITE ready in 300 ms\n" }],
        });
        return;
    }
  }

  private answerLive(m: Received): void {
    if (m.type === "ta_session_paused") this.live.send("ta_resume");
    // Once the session has run on after its pause and drawn a frame, the user stops it.
    if (m.type === "ta_frame" && this.live.types().includes("ta_session_paused")) {
      if (!this.live.types().includes("__stopped")) {
        this.live.messages.push({ type: "__stopped", data: {} });
        this.live.send("ta_stop");
      }
    }
  }

  /** Waits until no agent of the project (nor the designer) is working. */
  async idle(timeoutMs = 60000): Promise<void> {
    await eventually(async () => {
      const status = await request(this.opts.url, "GET", "/__sim/status");
      const { busy_projects: turns, designer_busy_projects: designer } = status.body;
      return turns.length === 0 && designer.length === 0 ? true : undefined;
    }, timeoutMs);
  }

  /** Sends a chat message and waits for everything it set going to finish. */
  async say(content: string): Promise<void> {
    this.main.send("user_message", {
      project_id: this.opts.projectId,
      content,
      message_id: randomUUID(),
      attachments: [],
    });
    await this.main.next("agent_start", (m) => m.agent === "main", 10000);
    await this.idle();
    if (this.plannerFailed) {
      this.plannerFailed = false;
      this.main.send("retry_planning", { project_id: this.opts.projectId });
      await this.main.next("planner_run", () => true, 10000);
      await this.idle();
    }
  }

  /** What a user does around a turn: the other panels, windows and settings they open. */
  async lookAround(): Promise<void> {
    const { url, projectId } = this.opts;
    const main = this.main;
    main.send("load_more_messages", { project_id: projectId, limit: 20 });
    main.send("search_messages", { query: "the", scope: "main" });
    main.send("dev_file_read_request", { path: "src/BookingForm.tsx" });
    // Settings tabs load the sets and save one value of each.
    for (const kind of ["config", "secrets"]) {
      await request(url, "GET", `/api/projects/${projectId}/${kind}`);
      await request(url, "PUT", `/api/projects/${projectId}/${kind}/USER_NOTE`, { value: "hi" });
    }
    const form = new FormData();
    form.append("file", new Blob(["notes"], { type: "text/plain" }), "notes.txt");
    await fetch(`${url}/api/projects/${projectId}/upload`, { method: "POST", body: form });

    // The designer chat.
    const done = main.messages.filter((m) => m.type === "agent_done" && m.agent === "designer");
    main.send("designer_message", { text: "A calm booking page", message_id: randomUUID() });
    await main.next("agent_done", (m) => m.agent === "designer" && !done.includes(m), 20000);
    main.send("load_more_designer_messages", { limit: 20 });

    // Coming back to the project later: the snapshot, and any compacted part opened.
    main.clear();
    main.send("project_switch", { project_id: projectId });
    const state = await main.next("project_state");
    for (const c of Array.isArray(state.data.compacts) ? state.data.compacts : []) {
      main.send("load_compact_segment", { project_id: projectId, compact_id: c.id });
      await main.next("compact_segment", (m) => m.data.compact_id === c.id);
    }

    // The versions window: the newest point is rewound to, and file history restored.
    this.versions.clear();
    this.versions.send("rewind_timeline_request");
    const timeline = await this.versions.next("rewind_timeline");
    const points = Array.isArray(timeline.data.points) ? timeline.data.points : [];
    const point = points[points.length - 1];
    if (point) {
      this.versions.send("rewind_request", { point_id: point.id });
      await this.versions.next("rewind_done", () => true, 10000);
    }
    this.versions.send("versions_restore_request");
    await this.versions.next("versions_restore_result", () => true, 10000);
  }

  async close(): Promise<void> {
    for (const t of this.heldTimers.values()) clearTimeout(t);
    await Promise.all(this.windows.map((w) => w.close()));
  }
}
