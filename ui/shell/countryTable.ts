// The country and time-zone table (ISO 3166-1 countries, IANA zones with their
// links), loaded with the modules that need it rather than at start-up.
import { getAllCountries, getAllTimezones } from "countries-and-timezones";
import { setCountryNames } from "./countryStore";

export interface CountryEntry {
  code: string;
  name: string;
}

const countries = getAllCountries();
const zones = getAllTimezones({ deprecated: true });

setCountryNames(Object.fromEntries(Object.values(countries).map((c) => [c.id, c.name])));

export function isKnownCountry(code: string): boolean {
  return Object.hasOwn(countries, code);
}

/** Every country, sorted by name. */
export const COUNTRIES_BY_NAME: readonly CountryEntry[] = Object.values(countries)
  .map((c) => ({ code: c.id, name: c.name }))
  .sort((a, b) => a.name.localeCompare(b.name, "en"));

/** The zone a link stands for, or the zone itself; null when the table lacks it. */
export function canonicalZone(zone: string): string | null {
  if (!Object.hasOwn(zones, zone)) return null;
  return zones[zone as keyof typeof zones]?.aliasOf ?? zone;
}

/** The first country listed for a zone. */
export function zoneCountry(zone: string): string | null {
  if (!Object.hasOwn(zones, zone)) return null;
  return zones[zone as keyof typeof zones]?.countries[0] ?? null;
}

/** Whether `zone` is one of the country's current (non-link) zones. */
export function isCurrentZoneOf(code: string, zone: string): boolean {
  if (!isKnownCountry(code)) return false;
  const entry = zones[zone as keyof typeof zones];
  return (
    entry !== undefined &&
    !entry.aliasOf &&
    entry.countries.includes(code as (typeof entry.countries)[number])
  );
}
