import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Program, stopDisplay } from "../lib/program";

afterAll(() => stopDisplay());

describe("terminal sessions", () => {
  let program: Program;
  beforeAll(async () => {
    program = await Program.launch({ env: { SHELL: "/bin/sh" } });
    await program.session.waitFor("return !!window.__norbHost");
  });
  afterAll(() => program.quit());

  it("runs a shell on a pseudo-terminal and streams its output into the page as bytes", async () => {
    // The euro sign's three bytes are printed in two writes a moment apart, so
    // they arrive in two events and only join in the page's decoder.
    const result = await program.session.executeAsync<{
      text: string;
      exit: unknown;
      splitSeen: boolean;
    }>(
      `const [done] = arguments;
       const { invoke, listen } = window.__norbHost;
       const decoder = new TextDecoder();
       let text = "", splitSeen = false;
       const stopData = listen("terminal:data", (p) => {
         if (p.id !== "e2e" || !(p.data instanceof Uint8Array)) return;
         const n = p.data.length;
         if (n >= 2 && p.data[n - 2] === 0xe2 && p.data[n - 1] === 0x82) splitSeen = true;
         text += decoder.decode(p.data, { stream: true });
       });
       const stopExit = listen("terminal:exit", (p) => {
         if (p.id !== "e2e") return;
         stopData(); stopExit();
         done({ text, exit: p, splitSeen });
       });
       invoke("terminal_spawn", { id: "e2e", cols: 80, rows: 24 })
         .then(() => invoke("terminal_write", { id: "e2e", data: "printf 'caf\\\\303\\\\251 %s\\\\n' ok; printf '\\\\342\\\\202'; sleep 0.3; printf '\\\\254 split\\\\n'; exit 3\\n" }));`,
    );
    expect(result.text).toContain("café ok");
    expect(result.text).toContain("€ split");
    expect(result.splitSeen).toBe(true);
    expect(result.exit).toEqual({ id: "e2e", code: 3 });
  });
});
