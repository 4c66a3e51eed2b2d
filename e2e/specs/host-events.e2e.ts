import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { invokeScript, Program, stopDisplay } from "../lib/program";

afterAll(() => stopDisplay());

describe("host events", () => {
  let program: Program;
  beforeAll(async () => {
    program = await Program.launch({ env: { NORB_BENCH_MARKERS: "1" } });
    await program.session.waitFor("return !!document.querySelector('[data-testid=main-app]')");
  });
  afterAll(() => program.quit());

  it("deliver byte payloads to the page complete, in order and unaltered", async () => {
    // Collects what arrives through the page's own bridge module.
    const outcome = await program.session.executeAsync<{
      events: number;
      bytes: number;
      intact: boolean;
    }>(
      `const [done] = arguments;
       const token = window.__NORB_BRIDGE__.token;
       let events = 0, bytes = 0, intact = true, expected = 0;
       const { listen } = window.__norbHost;
       const stopData = listen("bench:data", (payload) => {
         events += 1;
         for (const byte of payload.data) {
           if (byte !== (expected & 255)) intact = false;
           expected = (expected + 1) % 3000 === 0 ? 0 : expected + 1;
         }
         bytes += payload.data.length;
       });
       const stopEnd = listen("bench:end", () => { stopData(); stopEnd(); done({ events, bytes, intact }); });
       window.webkit.messageHandlers.norb.postMessage({ token, command: "bench_emit_bytes",
         args: { total: 3000 * 700, chunk: 3000 } });`,
    );
    expect(outcome).toEqual({ events: 700, bytes: 3000 * 700, intact: true });
  });

  it("refuses the event stream to a request without the window's secret", async () => {
    const status = await program.session.executeAsync(
      `const [done] = arguments;
       fetch(window.__NORB_BRIDGE__.events + "?window=main&token=guess").then((r) => done(r.status), (e) => done(String(e)));`,
    );
    expect(status).not.toBe(200);
    expect(await program.session.executeAsync(invokeScript, ["app_version", {}])).toMatchObject({
      ok: true,
    });
  });
});
