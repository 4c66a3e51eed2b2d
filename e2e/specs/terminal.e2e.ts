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
    const result = await program.session.executeAsync<{ text: string; exit: unknown }>(
      `const [done] = arguments;
       const { invoke, listen } = window.__norbHost;
       const decoder = new TextDecoder();
       let text = "";
       const stopData = listen("terminal:data", (p) => {
         if (p.id !== "e2e" || !(p.data instanceof Uint8Array)) return;
         text += decoder.decode(p.data, { stream: true });
       });
       const stopExit = listen("terminal:exit", (p) => {
         if (p.id !== "e2e") return;
         stopData(); stopExit();
         done({ text, exit: p });
       });
       invoke("terminal_spawn", { id: "e2e", cols: 80, rows: 24 })
         .then(() => invoke("terminal_write", { id: "e2e", data: "printf 'caf\\\\303\\\\251 %s\\\\n' ok; exit 3\\n" }));`,
    );
    expect(result.text).toContain("café ok");
    expect(result.exit).toEqual({ id: "e2e", code: 3 });
  });
});
