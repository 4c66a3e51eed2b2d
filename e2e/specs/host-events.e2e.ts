import { request as httpRequest } from "node:http";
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

  it("delivers bursts and events larger than one WebSocket frame whole", async () => {
    // A burst queues many events into shared messages; a single event may exceed
    // what the page's WebSocket client takes in one frame.
    for (const [chunk, count] of [
      [3000, 700],
      [3000, 700],
      [140_000, 5],
      [300_000, 5],
    ]) {
      const outcome = await program.session.executeAsync(
        `const [chunk, count, done] = arguments;
         let events = 0, bytes = 0;
         const { listen, invoke } = window.__norbHost;
         const stopData = listen("bench:data", (p) => { events += 1; bytes += p.data.length; });
         const stopEnd = listen("bench:end", () => { stopData(); stopEnd(); done({ events, bytes }); });
         invoke("bench_emit_bytes", { total: chunk * count, chunk });`,
        [chunk, count],
      );
      expect([chunk, outcome]).toEqual([chunk, { events: count, bytes: chunk * count }]);
    }
  });

  it("refuses the event stream to a request without the window's secret", async () => {
    const outcome = await program.session.executeAsync(
      `const [done] = arguments;
       const socket = new WebSocket(window.__NORB_BRIDGE__.events + "?window=main&token=guess");
       socket.onopen = () => done("opened");
       socket.onclose = () => done("refused");`,
    );
    expect(outcome).toBe("refused");
    expect(await program.session.executeAsync(invokeScript, ["app_version", {}])).toMatchObject({
      ok: true,
    });
  });

  it("answers the upgrade only for the app's origin, a known window and its secret", async () => {
    const bridge = await program.session.execute<{ events: string; token: string }>(
      "return { events: window.__NORB_BRIDGE__.events, token: window.__NORB_BRIDGE__.token }",
    );
    const url = new URL(bridge.events.replace(/^ws:/, "http:"));
    const upgrade = (origin: string, label: string, token: string, websocket = true) =>
      new Promise<number>((resolve, reject) => {
        const request = httpRequest({
          host: url.hostname,
          port: url.port,
          path: `${url.pathname}?window=${label}&token=${encodeURIComponent(token)}`,
          headers: {
            Origin: origin,
            ...(websocket
              ? {
                  Connection: "Upgrade",
                  Upgrade: "websocket",
                  "Sec-WebSocket-Version": "13",
                  "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==",
                }
              : {}),
          },
        });
        request.on("upgrade", (response, socket) => {
          // The accept value for the RFC's sample key proves the handshake is computed, not faked.
          expect(response.headers["sec-websocket-accept"]).toBe("s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
          socket.destroy();
          resolve(response.statusCode ?? 0);
        });
        request.on("response", (response) => {
          response.resume();
          resolve(response.statusCode ?? 0);
        });
        request.on("error", reject);
        request.end();
      });
    const cases: [string, string, string, boolean, number][] = [
      ["norb-app://localhost", "main", bridge.token, true, 101],
      ["http://evil.test", "main", bridge.token, true, 403],
      ["norb-app://localhost", "main", "guess", true, 403],
      ["norb-app://localhost", "versions", bridge.token, true, 403],
      ["norb-app://localhost", "main", bridge.token, false, 400],
    ];
    for (const [origin, label, token, websocket, status] of cases) {
      expect([origin, label, websocket, await upgrade(origin, label, token, websocket)]).toEqual([
        origin,
        label,
        websocket,
        status,
      ]);
    }
    // The page's own stream still works after a second connection replaced and dropped it.
    await program.session.execute("location.reload()");
    await program.session.waitFor("return !!document.querySelector('[data-testid=main-app]')");
    const delivered = await program.session.executeAsync(
      `const [done] = arguments;
       const { listen } = window.__norbHost;
       const stop = listen("bench:end", () => { stop(); done(true); });
       window.__norbHost.invoke("bench_emit_bytes", { total: 10, chunk: 10 });`,
    );
    expect(delivered).toBe(true);
  });
});
