// The start-up screen in the real program: it goes soon after the Engine link opens, and with
// no Engine it stays up without trapping the user: the window can still be closed.
import { afterAll, describe, expect, it } from "vitest";
import { ensureDisplay, Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { eventually } from "../lib/wait";
import { readFileSync, writeFileSync } from "node:fs";

afterAll(() => stopDisplay());

/** Running, not merely waiting for its parent to reap it. */
function running(pid: number): boolean {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

describe("the loading screen", () => {
  it("fades out shortly after the link opens", async () => {
    await ensureDisplay();
    const standIns = await StandIns.start();
    const program = await Program.launch();
    try {
      await program.session.waitFor("return !!document.querySelector('[data-testid=main-app]')");
      await eventually(async () => {
        const status = await standIns.engineControl<{ connections: { closed: boolean }[] }>(
          "status",
        );
        return status.connections.some((c) => !c.closed);
      }, "the Engine link");
      const linked = Date.now();
      await program.session.waitFor(
        "return !document.querySelector('[data-testid=loading-screen]')",
        5000,
      );
      // 71 ms to settle, 392 ms to finish, and the polling on top.
      expect(Date.now() - linked).toBeLessThan(2000);
    } finally {
      await program.quit();
      await standIns.stop();
    }
  });

  it("with the Engine stopped, stays up at 95 % and the window can still be closed", async () => {
    await ensureDisplay();
    const program = await Program.launch();
    const pid = program.pid();
    try {
      await program.session.waitFor(
        "return document.querySelector('[data-testid=loading-screen] [role=status]')?.textContent === 'Almost ready'",
      );
      expect(
        await program.session.execute<string>(
          "return document.querySelector('[data-testid=loading-screen]').dataset.progress",
        ),
      ).toBe("95");
      if (process.env.NORB_E2E_PICTURES) writeFileSync("/tmp/loading.png", program.picture());
      // The close button is on top of the screen, where the pointer lands.
      const onTop = await program.session.execute<boolean>(`
        const button = document.querySelector('[data-testid=loading-screen] .title-bar__button--close');
        const box = button.getBoundingClientRect();
        return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)?.closest('button') === button;`);
      expect(onTop).toBe(true);
      await program.session.click("[data-testid=loading-screen] .title-bar__button--close");
      await eventually(() => !running(pid), "the program to exit", 15_000);
    } finally {
      await program.quit();
    }
  });
});
