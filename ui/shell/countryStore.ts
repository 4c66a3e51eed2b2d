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

let tableNames: Record<string, string> | null = null;

/** The country table's names, once it has loaded; they win over the system's names. */
export function setCountryNames(names: Record<string, string>): void {
  tableNames = names;
}

/** English name of a country code, or null when unknown. */
export function countryName(code: string): string | null {
  const upper = code.toUpperCase();
  if (tableNames) return Object.hasOwn(tableNames, upper) ? (tableNames[upper] ?? null) : null;
  try {
    const name = new Intl.DisplayNames(["en"], { type: "region" }).of(upper);
    return name && name !== upper ? name : null;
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
