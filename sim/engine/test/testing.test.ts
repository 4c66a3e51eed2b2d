import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { request, type Window } from "../../test-support";
import { createProject, openProject, startTestEngine, useScenario } from "./helpers";

type TestEngine = Awaited<ReturnType<typeof startTestEngine>>;

let engine: TestEngine;
let windows: Window[] = [];

beforeEach(async () => {
  engine = await startTestEngine();
  windows = [];
});

afterEach(async () => {
  await Promise.all(windows.map((w) => w.close()));
  await engine.close();
});

async function open(projectId: string) {
  const opened = await openProject(engine.url, projectId);
  windows.push(opened.win);
  return opened;
}

const session = (extra: Record<string, unknown> = {}) => ({
  steps: [
    {
      do: "test_session",
      agents: 2,
      fps: 20,
      duration_ms: 60_000,
      width: 64,
      height: 40,
      ...extra,
    },
  ],
});

async function startSession(extra: Record<string, unknown> = {}) {
  const project = await createProject(engine.url);
  const main = (await open(project.id)).win;
  const viewer = (await open(project.id)).win;
  viewer.sendRaw(JSON.stringify({ type: "ta_view_open", viewer_id: "viewer-1" }));
  await useScenario(engine.url, session(extra));
  main.send("user_message", { project_id: project.id, content: "test it", message_id: "m-1" });
  await main.next("ta_session_started");
  return { project, main, viewer };
}

describe("a live test session", () => {
  it("streams pictures, pointer and captions to viewers only, and the talk to every window", async () => {
    const { main, viewer } = await startSession();
    const frame = await viewer.next("ta_frame");
    const jpeg = Buffer.from(String(frame.data.jpeg_b64), "base64");
    expect([...jpeg.subarray(0, 3)]).toEqual([0xff, 0xd8, 0xff]);
    expect([...jpeg.subarray(-2)]).toEqual([0xff, 0xd9]);
    expect(frame.data).toMatchObject({ ta_id: "ta-1", w: 48, h: 32 }); // standard quality: 3/4 size
    for (const type of ["ta_cursor", "ta_caption", "ta_stream", "ta_message", "ta_update"]) {
      await viewer.next(type);
    }
    await main.next("ta_message");
    expect(main.types()).not.toContain("ta_frame");
    expect(main.types()).not.toContain("ta_cursor");

    viewer.send("set_testlive_quality", { preset: "high" });
    await viewer.next("ta_frame", (m) => m.data.w === 64);
  });

  it("cycles each agent's pictures, yet no two frames carry the same bytes", async () => {
    const { viewer } = await startSession();
    let seen = 0;
    await viewer.next("ta_frame", (m) => m.data.ta_id === "ta-1" && ++seen >= 17);
    const frames = viewer.messages
      .filter((m) => m.type === "ta_frame" && m.data.ta_id === "ta-1")
      .slice(0, 17)
      .map((m) => Buffer.from(String(m.data.jpeg_b64), "base64"));
    expect(new Set(frames.map((f) => f.toString("base64"))).size).toBe(17);
    for (const frame of frames) {
      expect([...frame.subarray(0, 4)]).toEqual([0xff, 0xd8, 0xff, 0xfe]); // a comment first
      expect(frame.readUInt16BE(4)).toBe(14);
      expect([...frame.subarray(18, 20)]).toEqual([0xff, 0xe0]); // then the picture's own header
    }
    // Past the comment the pictures repeat every 8 frames and change from one to the next.
    const picture = (i: number) => (frames[i] as Buffer).subarray(18).toString("base64");
    expect(picture(8)).toBe(picture(0));
    expect(picture(16)).toBe(picture(8));
    expect(picture(1)).not.toBe(picture(0));
    const status = await request<{ test_frames_sent: number }>(engine.url, "GET", "/__sim/status");
    expect(status.body.test_frames_sent).toBeGreaterThanOrEqual(2 * 17);
  });

  it("brings a joining viewer up to date and stops on ta_stop", async () => {
    const { project, main } = await startSession();
    await main.next("ta_message");
    const late = await open(project.id);
    expect(late.state.data.ta_session).toEqual({
      active: true,
      paused: false,
      intensity: "standard",
      agents: 2,
    });
    late.win.sendRaw(JSON.stringify({ type: "ta_view_open", viewer_id: "viewer-2" }));
    const view = await late.win.next("ta_view_state");
    expect(view.data).toMatchObject({ active: true, paused: false, step_numbers: [1] });
    expect((view.data.chat as unknown[]).length).toBeGreaterThan(0);

    main.send("ta_stop");
    expect(String((await main.next("ta_session_ended")).data.reason)).toContain("stop");
    const after = await open(project.id);
    expect(after.state.data.ta_session).toBeNull();
  });

  it("pauses with a reason and goes on after ta_resume", async () => {
    const { main } = await startSession({ pause_after_ms: 1, pause_reason: "TA-2 is stuck" });
    const paused = await main.next("ta_session_paused");
    expect(paused.data.reason).toBe("TA-2 is stuck");
    main.clear();
    main.send("ta_resume");
    await main.next("ta_update", (m) => m.data.status === "running");
  });
});
