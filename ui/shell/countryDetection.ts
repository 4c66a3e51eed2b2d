// Guesses the user's country from the system's time zone and the Engine's
// answer, for users who never picked one.
import { sendUserContext } from "../engine/outbound";
import { engineRequest } from "../platform/request";
import { readKey } from "../platform/storage";
import { COUNTRY_KEY, useCountryStore } from "./countryStore";
import { canonicalZone, isCurrentZoneOf, isKnownCountry, zoneCountry } from "./countryTable";

export interface DetectionInputs {
  /** The system's IANA time zone, if any. */
  timeZone: () => string | undefined;
  /** The Engine's `/geo` answer; rejects when there is none. */
  geo: () => Promise<unknown>;
}

const systemInputs: DetectionInputs = {
  timeZone: () => {
    try {
      return Intl.DateTimeFormat().resolvedOptions().timeZone;
    } catch {
      return undefined;
    }
  },
  geo: () => engineRequest<unknown>("/geo"),
};

/** The zone (links resolved) and its first country. */
export function zoneGuess(
  timeZone: string | undefined,
): { zone: string; country: string | null } | null {
  if (!timeZone) return null;
  const zone = canonicalZone(timeZone);
  return zone === null ? null : { zone, country: zoneCountry(zone) };
}

function engineCountry(answer: unknown): string | null {
  if (answer === null || typeof answer !== "object") return null;
  const country = (answer as Record<string, unknown>).country;
  if (typeof country !== "string") return null;
  const code = country.trim().toUpperCase();
  return isKnownCountry(code) ? code : null;
}

/** The detected country code, or null. Never rejects. */
export async function detectCountry(
  inputs: DetectionInputs = systemInputs,
): Promise<string | null> {
  let guess: ReturnType<typeof zoneGuess>;
  try {
    guess = zoneGuess(inputs.timeZone());
  } catch {
    guess = null;
  }
  let fromEngine: string | null;
  try {
    fromEngine = engineCountry(await inputs.geo());
  } catch {
    fromEngine = null;
  }
  if (fromEngine !== null && guess !== null && isCurrentZoneOf(fromEngine, guess.zone)) {
    return fromEngine;
  }
  return guess?.country ?? fromEngine;
}

/** The country of the system's time zone, for the start value. */
export function zoneCountryNow(inputs: DetectionInputs = systemInputs): string | null {
  try {
    return zoneGuess(inputs.timeZone())?.country ?? null;
  } catch {
    return null;
  }
}

/** Start-up: only while the user never chose a country. */
export async function detectCountryIfUnset(inputs: DetectionInputs = systemInputs): Promise<void> {
  if (readKey(COUNTRY_KEY) !== null) return;
  const store = useCountryStore.getState();
  const fromZone = zoneCountryNow(inputs);
  if (store.countryCode === "" && fromZone !== null) store.setDetectedCountry(fromZone);
  const detected = await detectCountry(inputs);
  if (detected === null || readKey(COUNTRY_KEY) !== null) return;
  if (detected !== useCountryStore.getState().countryCode) {
    useCountryStore.getState().setDetectedCountry(detected);
  }
  // The zone's country may have been set above without telling the Engine.
  sendUserContext();
}
