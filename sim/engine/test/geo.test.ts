import { afterEach, describe, expect, it, vi } from "vitest";
import { request } from "../../test-support";
import { startTestEngine } from "./helpers";

describe("GET /geo", () => {
  afterEach(() => vi.unstubAllEnvs());

  it.each([
    ["answers the configured country", "li", 200, { country: "li" }],
    ["has no answer without one", "", 404, { detail: "Location unknown" }],
  ])("%s", async (_, country, status, body) => {
    vi.stubEnv("SIM_GEO_COUNTRY", country);
    const engine = await startTestEngine();
    try {
      const answer = await request(engine.url, "GET", "/geo");
      expect(answer.status).toBe(status);
      expect(answer.body).toEqual(body);
    } finally {
      await engine.close();
    }
  });
});
