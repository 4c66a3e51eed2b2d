// An update in the real program: the Engine reports a download and then a ready
// installer; the title bar shows the progress and the popover once; at Close the
// installer (a stand-in that records its arguments) runs with "/P" after the program
// has ended, and the program starts again.
import { execFileSync } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchSignedIn } from "../lib/chat";
import { ensureDisplay, type Program, programPath, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { alive, until } from "../lib/wait";

afterAll(() => stopDisplay());

const MB = 1024 * 1024;
const INDICATOR = ".update-indicator__button";

// Writes the arguments it was started with, one a line.
const fakeInstaller = `#!/bin/sh
printf '%s\\n' "$@" > "$(dirname "$0")/installer-args"
`;

/** Programs started from this build that run on `dataHome`, other than `except`. */
function copiesOn(dataHome: string, except: number): number[] {
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry) && Number(entry) !== except)
    .map(Number)
    .filter((pid) => {
      try {
        if (readlinkSync(`/proc/${pid}/exe`) !== programPath) return false;
        return readFileSync(`/proc/${pid}/environ`, "utf8")
          .split("\0")
          .includes(`XDG_DATA_HOME=${dataHome}`);
      } catch {
        return false;
      }
    });
}

describe("updates", () => {
  let standIns: StandIns;
  let program: Program;
  let restarted: number[] = [];

  beforeAll(async () => {
    await ensureDisplay();
    standIns = await StandIns.start();
    program = await launchSignedIn(standIns);
  });
  afterAll(async () => {
    for (const pid of restarted) if (alive(pid)) process.kill(pid, "SIGKILL");
    await program?.quit();
    await standIns?.stop();
  });

  const send = (data: Record<string, unknown>) =>
    standIns.engineControl("send", { message: { type: "update_status", data } });
  const popoverText = () =>
    program.session.execute<string | null>(
      "return document.querySelector('.update-popover:not(.is-leaving)')?.innerText ?? null",
    );

  it("shows the download, offers the ready installer once and installs it at Close", async () => {
    const updates = join(program.dataHome, "com.norb.app", "data", "updates");
    mkdirSync(updates, { recursive: true });
    const installer = join(updates, "norb-0.3.0.run");
    writeFileSync(installer, fakeInstaller, { mode: 0o755 });

    await send({
      status: "downloading",
      version: "0.3.0",
      file: "norb-0.3.0.run",
      size: 40 * MB,
      downloaded: 10 * MB,
      bytes_per_sec: 2.5 * MB,
    });
    await program.session.waitFor(
      `return document.querySelector('${INDICATOR}')?.getAttribute('aria-label') === 'Update downloading'`,
    );
    expect(
      await program.session.execute<string>(
        "return document.querySelector('.update-indicator__fill').style.width",
      ),
    ).toBe("25%");
    expect(await popoverText()).toBeNull();
    await program.session.click(INDICATOR);
    await program.session.waitFor("return !!document.querySelector('.update-popover')");
    expect(await popoverText()).toMatch(
      /Downloading update\s+v0\.3\.0\s+norb-0\.3\.0\.run\s+10\.0 MB \/ 40\.0 MB\s+2\.5 MB\/s/,
    );
    await program.session.click(".message-list, [data-testid=main-app]");
    await program.session.waitFor("return !document.querySelector('.update-popover')");

    const ready = {
      status: "ready",
      version: "0.3.0",
      installer_path: installer,
      notes: "- faster",
    };
    await send(ready);
    await program.session.waitFor(
      `return document.querySelector('.update-popover')?.innerText.includes('NORB v0.3.0 has been downloaded.')`,
    );
    expect(await popoverText()).toContain("Restart the app to update.");
    await program.session.click(INDICATOR);
    await program.session.waitFor("return !document.querySelector('.update-popover')");
    // Further reports of this download do not open it again; the label shows each has landed.
    const label = (text: string) =>
      program.session.waitFor(
        `return document.querySelector('${INDICATOR}')?.getAttribute('aria-label') === '${text}'`,
      );
    await send(ready);
    await send({ status: "downloading", version: "0.3.0", size: 40 * MB, downloaded: 40 * MB });
    await label("Update downloading");
    expect(await popoverText()).toBeNull();
    await send(ready);
    await label("Update ready");
    expect(await popoverText()).toBeNull();

    const pid = program.pid();
    // The window goes with the sequence, so the driver's answer may come late or never.
    await program.session.click(".title-bar button[aria-label=Close]").catch(() => undefined);
    await until(() => (alive(pid) && !zombie(pid) ? undefined : true), "the program to end");
    const argsFile = join(updates, "installer-args");
    await until(() => (existsSync(argsFile) ? true : undefined), "the installer to run");
    expect(readFileSync(argsFile, "utf8")).toBe("/P\n");
    restarted = await until(() => {
      const found = copiesOn(program.dataHome, pid);
      return found.length > 0 ? found : undefined;
    }, "the program to start again");
    for (const copy of restarted) process.kill(copy, "SIGTERM");
    await until(() => (restarted.some(alive) ? undefined : true), "the restarted program to end");
  });
});

function zombie(pid: number): boolean {
  try {
    return execFileSync("ps", ["-o", "stat=", "-p", String(pid)])
      .toString()
      .trim()
      .startsWith("Z");
  } catch {
    return true;
  }
}
