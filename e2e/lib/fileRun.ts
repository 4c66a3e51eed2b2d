// What a spec or bench file runs against: the stand-ins and the program, both ended (with the
// virtual display) once the file's tests are done, whatever state a failed test left them in.
import { afterAll } from "vitest";
import { type Program, stopDisplay } from "./program";
import type { StandIns } from "./standins";

export interface FileRun {
  standIns?: StandIns;
  program?: Program;
}

export function endedAfterFile(): FileRun {
  const run: FileRun = {};
  afterAll(async () => {
    await run.program?.quit();
    await run.standIns?.stop();
    stopDisplay();
  });
  return run;
}
