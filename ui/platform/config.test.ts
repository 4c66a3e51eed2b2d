import { afterEach, describe, expect, it, vi } from "vitest";

type Endpoints = Record<string, unknown>;

async function configWith(endpoints: Endpoints | undefined) {
  vi.resetModules();
  (window as { __NORB_BRIDGE__?: unknown }).__NORB_BRIDGE__ =
    endpoints === undefined ? undefined : { endpoints };
  return import("./config");
}

describe("service addresses", () => {
  afterEach(() => {
    delete (window as { __NORB_BRIDGE__?: unknown }).__NORB_BRIDGE__;
    vi.unstubAllEnvs();
  });

  it("follows what the host tells the page, else the built-in addresses", async () => {
    vi.stubEnv("VITE_NORB_PLATFORM_URL", "https://api.norb.dev/");
    vi.stubEnv("VITE_NORB_WEBSITE_URL", "");
    const cases: Array<[string, Endpoints | undefined, string[]]> = [
      [
        "no host",
        undefined,
        [
          "http://127.0.0.1:28990",
          "ws://127.0.0.1:28990/ws",
          "https://api.norb.dev",
          "http://127.0.0.1:28991",
        ],
      ],
      [
        "moved by the launch",
        {
          engine: "http://127.0.0.1:29010",
          platform: "http://127.0.0.1:29011/",
          website: "http://127.0.0.1:29012",
        },
        [
          "http://127.0.0.1:29010",
          "ws://127.0.0.1:29010/ws",
          "http://127.0.0.1:29011",
          "http://127.0.0.1:29012",
        ],
      ],
      [
        "the website left to the build, a value of the wrong kind ignored",
        { engine: "http://127.0.0.1:29010", platform: 42 },
        [
          "http://127.0.0.1:29010",
          "ws://127.0.0.1:29010/ws",
          "https://api.norb.dev",
          "http://127.0.0.1:28991",
        ],
      ],
    ];
    for (const [name, endpoints, expected] of cases) {
      const config = await configWith(endpoints);
      expect(
        [
          config.ENGINE_HTTP_BASE,
          config.ENGINE_SOCKET_URL,
          config.PLATFORM_BASE_URL,
          config.WEBSITE_BASE_URL,
        ],
        name,
      ).toEqual(expected);
    }
  });

  it("builds the Engine's other addresses from the moved origin", async () => {
    await configWith({ engine: "http://127.0.0.1:29010" });
    const { uploadUrl } = await import("../conversation/paths");
    const { loadsByItself } = await import("../conversation/safeUrl");
    const { wikiPageUrl } = await import("../conversation/wikiPopup");
    expect(uploadUrl("p1", "/tmp/a b.png")).toBe(
      "http://127.0.0.1:29010/api/projects/p1/uploads/a%20b.png",
    );
    expect(wikiPageUrl("deploy")).toBe("http://127.0.0.1:29010/noki#deploy");
    expect(loadsByItself("http://127.0.0.1:29010/api/projects/p1/uploads/a.png", "p1")).toBe(true);
    expect(loadsByItself("http://127.0.0.1:28990/api/projects/p1/uploads/a.png", "p1")).toBe(false);
  });
});
