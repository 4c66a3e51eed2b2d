// Pictures of a window as the X server shows it. WebKitWebDriver's own screenshot never
// answers while pages are painted without GPU compositing (as on machines without a graphics
// device), so pictures come from `xwd` and are turned into PNG here.
import { execFileSync } from "node:child_process";
import { crc32, deflateSync } from "node:zlib";

const XWD_HEADER_FIELDS = 25;
const Z_PIXMAP = 2;

/** A picture as RGB rows. */
export interface Pixels {
  width: number;
  height: number;
  /** Three bytes per pixel, row after row. */
  rgb: Buffer;
}

/** The pixels of an X window dump: 24 or 32 bits per pixel in Z format, the only kind Xvfb makes. */
function decodeXwd(xwd: Buffer): Pixels {
  const fields: number[] = [];
  for (let i = 0; i < XWD_HEADER_FIELDS; i += 1) fields.push(xwd.readUInt32BE(i * 4));
  const [headerSize, , format, , width, height, , byteOrder] = fields as [number, ...number[]];
  const bitsPerPixel = fields[11] ?? 0;
  const bytesPerLine = fields[12] ?? 0;
  const masks = [fields[14] ?? 0, fields[15] ?? 0, fields[16] ?? 0];
  const colours = fields[19] ?? 0;
  if (format !== Z_PIXMAP || (bitsPerPixel !== 32 && bitsPerPixel !== 24))
    throw new Error(`unsupported window dump: format ${format}, ${bitsPerPixel} bits per pixel`);
  const shifts = masks.map((mask) => Math.log2(mask & -mask));
  const bytes = bitsPerPixel / 8;
  const start = headerSize + colours * 12;
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = start + y * bytesPerLine + x * bytes;
      const pixel =
        bytes === 4
          ? byteOrder === 0
            ? xwd.readUInt32LE(at)
            : xwd.readUInt32BE(at)
          : byteOrder === 0
            ? xwd.readUIntLE(at, 3)
            : xwd.readUIntBE(at, 3);
      for (let c = 0; c < 3; c += 1)
        rgb[(y * width + x) * 3 + c] = ((pixel & (masks[c] ?? 0)) >>> (shifts[c] ?? 0)) & 0xff;
    }
  }
  return { width, height, rgb };
}

export function pixelsToPng({ width, height, rgb }: Pixels): Buffer {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; y += 1)
    rgb.copy(raw, y * (width * 3 + 1) + 1, y * width * 3, (y + 1) * width * 3);
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB, no interlace
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/** A PNG of an X window dump. */
export function xwdToPng(xwd: Buffer): Buffer {
  return pixelsToPng(decodeXwd(xwd));
}

function chunk(type: string, data: Buffer): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}

function windowDump(display: string, windowId: string): Buffer {
  return execFileSync("xwd", ["-silent", "-id", windowId], {
    env: { ...process.env, DISPLAY: display },
    maxBuffer: 256 * 1024 * 1024,
  });
}

/** A PNG of the X window `windowId` on `display`. */
export function windowPicture(display: string, windowId: string): Buffer {
  return xwdToPng(windowDump(display, windowId));
}

/** The pixels of the X window `windowId` on `display`. */
export function windowPixels(display: string, windowId: string): Pixels {
  return decodeXwd(windowDump(display, windowId));
}
