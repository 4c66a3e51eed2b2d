// The live test picture's quality: stored for every window, told to the Engine when chosen.
import { useEffect, useState } from "react";
import { sendSetTestliveQuality, TESTLIVE_QUALITY_KEY } from "../../engine/outbound";
import { readKey, writeKey } from "../../platform/storage";
import { readPreset, type QualityPreset } from "./liveTexts";

export function storedQuality(): QualityPreset {
  return readPreset(readKey(TESTLIVE_QUALITY_KEY));
}

export function chooseQuality(preset: QualityPreset): void {
  writeKey(TESTLIVE_QUALITY_KEY, preset);
  sendSetTestliveQuality(preset);
}

/** The stored preset, kept in step when this or another window changes it. */
export function useQualityPreset(): [QualityPreset, (preset: QualityPreset) => void] {
  const [preset, setPreset] = useState(storedQuality);
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === null || event.key === TESTLIVE_QUALITY_KEY) setPreset(storedQuality());
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, []);
  const choose = (next: QualityPreset) => {
    chooseQuality(next);
    setPreset(next);
  };
  return [preset, choose];
}
