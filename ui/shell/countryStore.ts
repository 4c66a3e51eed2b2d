import { create } from "zustand";
import { readBoolKey, readKey, writeBoolKey, writeKey } from "../platform/storage";

export const COUNTRY_KEY = "norb_country";
export const SHARE_COUNTRY_KEY = "norb_share_country";

export interface CountryState {
  countryCode: string;
  shareCountry: boolean;
  setCountry: (code: string) => void;
  setDetectedCountry: (code: string) => void;
  setShareCountry: (share: boolean) => void;
}

/**
 * English name of a country code, or null when unknown. Interim source until
 * the program's own country table lands; its names win where they differ.
 */
export function countryName(code: string): string | null {
  try {
    const name = new Intl.DisplayNames(["en"], { type: "region" }).of(code.toUpperCase());
    return name && name !== code.toUpperCase() ? name : null;
  } catch {
    return null;
  }
}

export const useCountryStore = create<CountryState>()((set) => ({
  countryCode: readKey(COUNTRY_KEY) ?? "",
  shareCountry: readBoolKey(SHARE_COUNTRY_KEY, true),
  setCountry: (countryCode) => {
    writeKey(COUNTRY_KEY, countryCode);
    set({ countryCode });
  },
  setDetectedCountry: (countryCode) => set({ countryCode }),
  setShareCountry: (shareCountry) => {
    writeBoolKey(SHARE_COUNTRY_KEY, shareCountry);
    set({ shareCountry });
  },
}));
