import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Program, stopDisplay } from "../lib/program";
import { platformUrl, StandIns } from "../lib/standins";
import { demoAccount, demoMessage, runTour } from "../lib/tour";
import { pixelsToPng } from "../lib/windowPicture";
import { contactSheet, decodePng, shrink } from "../tour/contactSheet";

afterAll(() => stopDisplay());

interface Received {
  connections: Array<{ messages: Array<{ type: string }> }>;
}

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

describe("the first-run tour", () => {
  let standIns: StandIns;
  let program: Program;
  const outDir = process.env.NORB_TOUR_OUT ?? mkdtempSync(join(tmpdir(), "norb-e2e-tour-"));

  beforeAll(async () => {
    standIns = await StandIns.start();
    program = await Program.launch();
  });

  afterAll(async () => {
    try {
      await program?.quit();
    } finally {
      await standIns?.stop();
      if (!process.env.NORB_TOUR_OUT) rmSync(outDir, { recursive: true, force: true });
    }
  });

  it("signs the demo account in through the website, and pictures the turn at each moment", async () => {
    const result = await runTour(program, {
      platformUrl,
      outDir,
      projectsDir: join(program.dataHome, "projects"),
      log: (line) => console.log(`[tour] ${new Date().toISOString()} ${line}`),
    });

    expect(result.screenshots.map((path) => path.slice(outDir.length + 1))).toEqual([
      "1-signed-in.png",
      "2-reply-streaming.png",
      "3-request-gate.png",
      "4-developer-running.png",
      "5-milestones.png",
      "6-lifecycle.png",
      "7-settings.png",
      "8-dock-code.png",
      "9-dock-shell.png",
      "10-dock-reasoning.png",
      "11-change-summary.png",
      "12-terminal.png",
      "13-versions.png",
      "14-design-canvas.png",
      "15-deploy.png",
      "16-live-testing.png",
    ]);
    for (const path of result.screenshots) {
      const bytes = readFileSync(path);
      expect(bytes.subarray(0, 8)).toEqual(PNG_SIGNATURE);
      expect(bytes.length).toBeGreaterThan(10_000);
    }
    // The contact sheet: every picture in a grid of four columns, each over its caption.
    expect(result.contactSheet).toBe(join(outDir, "contact-sheet.png"));
    expect(result.captions).toHaveLength(result.screenshots.length);
    const sheet = decodePng(readFileSync(result.contactSheet));
    expect(sheet.width).toBe(4 * 400 + 5 * 12);
    expect(sheet.height).toBeGreaterThan(4 * 250);
    expect(result.accountName).toContain(demoAccount.name);
    expect(result.replyText).toContain(demoMessage);
    expect(result.gateButtons).toEqual(["Not Yet", "Build This Step"]);
    // A terminal drawn at the dock's width, moved under the canvas's preview, once widened the
    // canvas, took more columns at the new width, and so on to thousands of pixels.
    expect(result.canvasWidth.stage).toBeLessThanOrEqual(result.canvasWidth.window);

    // The sign-in went the real way: the website's code, exchanged by the program itself.
    const { requests } = await standIns.platformControl<{
      requests: Array<{ method: string; path: string }>;
    }>("requests");
    expect(requests.map((r) => `${r.method} ${r.path}`)).toEqual(
      expect.arrayContaining(["POST /login", "POST /auth/exchange"]),
    );
    // Accepting the gate reached the Engine.
    const sentTypes = async () => {
      const { connections } = await standIns.engineControl<Received>("received");
      return connections.flatMap((c) => c.messages.map((m) => m.type));
    };
    await expect.poll(sentTypes).toContain("request_response");
    // The later flows were asked for in the chat, and the live window joined the test session.
    const { connections } = await standIns.engineControl<{
      connections: Array<{ messages: Array<{ type: string; data?: { content?: string } }> }>;
    }>("received");
    const messages = connections.flatMap((c) => c.messages);
    expect(messages.filter((m) => m.type === "user_message").map((m) => m.data?.content)).toEqual([
      demoMessage,
      "/play build",
      "/play command",
      "/play design",
      "/play deploy",
      "/play testing",
    ]);
    expect(messages.map((m) => m.type)).toContain("ta_view_open");
  }, 600_000);
});

const solid = (width: number, height: number, rgb: [number, number, number]) => {
  const pixels = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; i += 1) pixels.set(rgb, i * 3);
  return { width, height, rgb: pixels };
};

/** An RGBA PNG whose rows use each filter a browser's encoder may pick. */
function filteredRgbaPng(): { png: Buffer; expected: number[] } {
  const width = 3;
  const rows = [
    [10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 0],
    [15, 25, 35, 255, 45, 55, 65, 255, 75, 85, 95, 255],
    [200, 100, 50, 255, 210, 110, 60, 255, 220, 120, 70, 255],
    [1, 2, 3, 255, 250, 240, 230, 255, 5, 6, 7, 255],
    [9, 9, 9, 255, 18, 18, 18, 255, 27, 27, 27, 255],
  ];
  const paeth = (a: number, b: number, c: number) => {
    const p = a + b - c;
    const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  const raw: number[] = [];
  rows.forEach((row, y) => {
    const filter = y; // 0 none, 1 sub, 2 up, 3 average, 4 Paeth
    raw.push(filter);
    row.forEach((value, x) => {
      const left = x >= 4 ? row[x - 4]! : 0;
      const up = y > 0 ? rows[y - 1]![x]! : 0;
      const upLeft = y > 0 && x >= 4 ? rows[y - 1]![x - 4]! : 0;
      const predicted = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter]!;
      raw.push((value - predicted) & 0xff);
    });
  });
  const chunk = (type: string, data: Buffer) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, "ascii");
    return Buffer.concat([head, data, Buffer.alloc(4)]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(rows.length, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.from(raw))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
  // The transparent pixel comes out as the white background.
  const expected = rows.flatMap((row, y) =>
    [0, 1, 2].flatMap((x) => (y === 0 && x === 2 ? [255, 255, 255] : row.slice(x * 4, x * 4 + 3))),
  );
  return { png, expected };
}

describe("the contact sheet", () => {
  it("reads back RGB pictures and RGBA ones with every row filter", () => {
    const picture = solid(4, 2, [12, 34, 56]);
    expect(decodePng(pixelsToPng(picture))).toEqual(picture);
    const { png, expected } = filteredRgbaPng();
    expect([...decodePng(png).rgb]).toEqual(expected);
  });

  it("shrinks by averaging and lays the cells out row by row over their captions", () => {
    const halves = solid(4, 2, [0, 0, 0]);
    for (const x of [2, 3]) for (const y of [0, 1]) halves.rgb.set([200, 100, 50], (y * 4 + x) * 3);
    expect([...shrink(halves, 2).rgb]).toEqual([0, 0, 0, 200, 100, 50]);

    const cell = (shade: number) => ({
      picture: solid(8, 4, [shade, shade, shade]),
      caption: solid(4, 1, [255, 0, 0]),
    });
    const sheet = decodePng(
      contactSheet([cell(10), cell(20), cell(30)], {
        columns: 2,
        cellWidth: 4,
        gap: 1,
        background: [0, 0, 255],
      }),
    );
    expect([sheet.width, sheet.height]).toEqual([2 * 4 + 3, 2 * 3 + 3]);
    const at = (x: number, y: number) => [
      ...sheet.rgb.subarray((y * sheet.width + x) * 3, (y * sheet.width + x) * 3 + 3),
    ];
    expect(at(0, 0)).toEqual([0, 0, 255]);
    expect(at(1, 1)).toEqual([10, 10, 10]);
    expect(at(6, 2)).toEqual([20, 20, 20]);
    expect(at(1, 3)).toEqual([255, 0, 0]);
    expect(at(1, 5)).toEqual([30, 30, 30]);
    expect(at(6, 5)).toEqual([0, 0, 255]);
  });
});
