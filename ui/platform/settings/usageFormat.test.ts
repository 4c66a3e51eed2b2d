import { describe, expect, it } from "vitest";
import {
  GOOGLE_CLOUD_PAGES,
  PROVIDERS,
  SERVICE_ACCOUNTS_URL,
  modelDisplayName,
  modelUsageName,
} from "./modelCatalog";
import { dayLabel, formatCents, formatDuration, formatTokens, groupByDay } from "./usageFormat";
import { MISSING_FIELDS, NOT_JSON, readVertexKeyFile } from "./vertexKeyFile";

describe("usage formats", () => {
  it.each([
    [0.004, "<0.01¢"],
    [0.5, "0.50¢"],
    [250, "$2.50"],
    [1, "$0.01"],
    [0, "$0.00"],
    [-3, "$0.00"],
  ])("%s cents read %s", (cents, text) => expect(formatCents(cents)).toBe(text));

  it.each([
    [400, "1s"],
    [0, "1s"],
    [61_000, "1m 1s"],
    [3_725_000, "1h 2m 5s"],
  ])("%s ms read %s", (ms, text) => expect(formatDuration(ms)).toBe(text));

  it.each([
    [999, "999"],
    [1500, "1.5k"],
    [12345, "12k"],
  ])("%s tokens read %s", (count, text) => expect(formatTokens(count)).toBe(text));

  it("labels days before today and groups runs of the same day", () => {
    const now = new Date(2026, 4, 20, 9, 0);
    const at = (day: number, hour = 12) => new Date(2026, 4, day, hour);
    expect([20, 19, 14, 13].map((d) => dayLabel(at(d), now))).toEqual([
      "Today",
      "Yesterday",
      at(14).toLocaleDateString(undefined, { weekday: "long" }),
      at(13).toLocaleDateString(undefined, { month: "short", day: "numeric" }),
    ]);
    const groups = groupByDay([at(20, 8), at(20, 1), at(19), at(20)], (d) => d, now);
    expect(groups.map((g) => [g.label, g.items.length])).toEqual([
      ["Today", 2],
      ["Yesterday", 1],
      ["Today", 1],
    ]);
  });

  it("names models, keeping unknown ids", () => {
    expect(modelDisplayName("claude-opus-4-8")).toBe("Claude Opus 4.8");
    expect(modelUsageName("gemini-3.1-flash-lite-preview")).toBe("Flash-Lite");
    expect(modelDisplayName("toString")).toBe("toString");
    expect(modelUsageName("my-model")).toBe("my-model");
  });
});

describe("service account key files", () => {
  const full = { project_id: "acme", client_email: "bot@acme.iam", private_key: "-----BEGIN" };
  it.each([
    ["not json {", NOT_JSON],
    ["[1,2]", MISSING_FIELDS],
    [JSON.stringify({ ...full, private_key: undefined }), MISSING_FIELDS],
    [JSON.stringify({ ...full, client_email: "" }), MISSING_FIELDS],
  ])("refuses %s", (text, error) => {
    expect(readVertexKeyFile(text)).toEqual({ ok: false, error });
  });

  it("reads a complete file", () => {
    expect(readVertexKeyFile(JSON.stringify(full))).toEqual({
      ok: true,
      key: { file: full, projectId: "acme", clientEmail: "bot@acme.iam" },
    });
  });
});

// The host refuses to open addresses with shell metacharacters or whose path ends like a
// program; every address these sections open must pass.
const REFUSED_CHARACTERS = /["&<>^|]/;
const PROGRAM_ENDINGS =
  /\.(exe|bat|cmd|com|ps1|psm1|vbs|vbe|js|jse|wsf|wsh|msi|msp|scr|hta|cpl|jar|reg|lnk|pif|sh|dll|sys)$/i;

it.each([
  ...Object.values(PROVIDERS).map((p) => p.consoleUrl),
  SERVICE_ACCOUNTS_URL,
  ...Object.values(GOOGLE_CLOUD_PAGES),
])("%s passes the host's guard", (url) => {
  expect(url).not.toMatch(REFUSED_CHARACTERS);
  expect(new URL(url).pathname).not.toMatch(PROGRAM_ENDINGS);
});
