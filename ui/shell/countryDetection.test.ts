import { beforeEach, describe, expect, it } from "vitest";
import { removeKey, writeKey } from "../platform/storage";
import { detectCountry, detectCountryIfUnset, type DetectionInputs } from "./countryDetection";
import { COUNTRY_KEY, countryName, useCountryStore } from "./countryStore";
import { COUNTRIES_BY_NAME } from "./countryTable";

const inputs = (timeZone: string | undefined, geo: unknown | Error): DetectionInputs => ({
  timeZone: () => timeZone,
  geo: () => (geo instanceof Error ? Promise.reject(geo) : Promise.resolve(geo)),
});
const noGeo = new Error("404");

describe("detectCountry", () => {
  it.each([
    ["a link zone without an Engine answer", "Asia/Calcutta", noGeo, "IN"],
    [
      "the Engine's country when the zone is one of its own",
      "Europe/Zurich",
      { country: "li" },
      "LI",
    ],
    [
      "the zone's first country when the Engine's is elsewhere",
      "Europe/Zurich",
      { country: "FR" },
      "CH",
    ],
    ["the Engine's country without a zone", undefined, { country: "de" }, "DE"],
    ["the Engine's country for an unknown zone", "Mars/Olympus", { country: "JP" }, "JP"],
    ["nothing for a code the table lacks", undefined, { country: "XX" }, null],
    ["nothing for a malformed answer", undefined, { country: 7 }, null],
    ["nothing at all", undefined, noGeo, null],
  ])("%s", async (_, zone, geo, expected) => {
    expect(await detectCountry(inputs(zone, geo))).toBe(expected);
  });

  it("does not take a link zone as a country's current zone", async () => {
    // Asia/Calcutta is a link: IN comes from the zone, whatever the Engine says.
    expect(await detectCountry(inputs("Asia/Calcutta", { country: "NP" }))).toBe("IN");
  });
});

describe("detectCountryIfUnset", () => {
  beforeEach(() => {
    removeKey(COUNTRY_KEY);
    useCountryStore.setState({ countryCode: "" });
  });

  it("fills in the detected country without storing it", async () => {
    await detectCountryIfUnset(inputs("Europe/Zurich", { country: "LI" }));
    expect(useCountryStore.getState().countryCode).toBe("LI");
    expect(localStorage.getItem(COUNTRY_KEY)).toBeNull();
  });

  it("leaves a chosen country alone", async () => {
    writeKey(COUNTRY_KEY, "GB");
    useCountryStore.setState({ countryCode: "GB" });
    await detectCountryIfUnset(inputs("Asia/Calcutta", noGeo));
    expect(useCountryStore.getState().countryCode).toBe("GB");
  });
});

describe("country table", () => {
  it("lists every country by name and names them the table's way", () => {
    expect(COUNTRIES_BY_NAME).toHaveLength(248);
    const names = COUNTRIES_BY_NAME.map((c) => c.name);
    expect([...names].sort((a, b) => a.localeCompare(b, "en"))).toEqual(names);
    expect(countryName("ci")).toBe("Ivory Coast");
    expect(countryName("AX")).toBe("Åland Islands");
    expect(countryName("ZZ")).toBeNull();
  });
});
