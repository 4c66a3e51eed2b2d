import { InputError, needString } from "../input";
import { setQuality, type QualityPreset } from "../testSession";
import type { InboundHandler } from "./index";

const PRESETS = new Set(["low", "standard", "high"]);

export const testingHandlers: Record<string, InboundHandler> = {
  ta_resume(engine) {
    const id = engine.currentProjectId;
    if (id) engine.live(id).testSession?.resume();
  },

  ta_stop(engine) {
    const id = engine.currentProjectId;
    if (id) engine.live(id).testSession?.end("stopped by the user");
  },

  set_testlive_quality(engine, _conn, data) {
    const preset = needString(data, "preset");
    if (!PRESETS.has(preset)) throw new InputError('"preset" must be low, standard or high');
    setQuality(engine, preset as QualityPreset);
  },
};
