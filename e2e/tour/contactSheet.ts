// The tour's contact sheet: its pictures shrunk into one grid, each over its caption, as a PNG.
// The pictures are the tour's own PNGs (8-bit RGB or RGBA, as the window dumps and a page's
// canvas write them); captions come as pictures too, drawn by whoever has fonts at hand.
import { inflateSync } from "node:zlib";
import { type Pixels, pixelsToPng } from "../lib/windowPicture";

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

/** The pixels of a non-interlaced 8-bit RGB or RGBA PNG; alpha is laid over `background`. */
export function decodePng(png: Buffer, background = 0xff): Pixels {
  if (!png.subarray(0, 8).equals(SIGNATURE)) throw new Error("not a PNG");
  let width = 0;
  let height = 0;
  let channels = 0;
  const data: Buffer[] = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString("ascii", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      channels = colour === 2 ? 3 : colour === 6 ? 4 : 0;
      if (depth !== 8 || channels === 0 || interlace !== 0)
        throw new Error(`unsupported PNG: depth ${depth}, colour type ${colour}`);
    } else if (type === "IDAT") data.push(body);
    else if (type === "IEND") break;
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = y * stride;
    for (let x = 0; x < stride; x += 1) {
      const left = x >= channels ? rows[out + x - channels]! : 0;
      const up = y > 0 ? rows[out - stride + x]! : 0;
      const upLeft = y > 0 && x >= channels ? rows[out - stride + x - channels]! : 0;
      let add = 0;
      if (filter === 1) add = left;
      else if (filter === 2) add = up;
      else if (filter === 3) add = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - upLeft)];
        add = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      rows[out + x] = (line[x]! + add) & 0xff;
    }
  }
  if (channels === 3) return { width, height, rgb: rows };
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; i += 1) {
    const alpha = rows[i * 4 + 3]!;
    for (let c = 0; c < 3; c += 1)
      rgb[i * 3 + c] = Math.round((rows[i * 4 + c]! * alpha + background * (255 - alpha)) / 255);
  }
  return { width, height, rgb };
}

/** `picture` shrunk to `width` pixels wide, each pixel the average of the ones it covers. */
export function shrink(picture: Pixels, width: number): Pixels {
  const height = Math.max(1, Math.round((picture.height * width) / picture.width));
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y += 1) {
    const y0 = Math.floor((y * picture.height) / height);
    const y1 = Math.max(y0 + 1, Math.floor(((y + 1) * picture.height) / height));
    for (let x = 0; x < width; x += 1) {
      const x0 = Math.floor((x * picture.width) / width);
      const x1 = Math.max(x0 + 1, Math.floor(((x + 1) * picture.width) / width));
      const sum = [0, 0, 0];
      for (let sy = y0; sy < y1; sy += 1)
        for (let sx = x0; sx < x1; sx += 1)
          for (let c = 0; c < 3; c += 1) sum[c]! += picture.rgb[(sy * picture.width + sx) * 3 + c]!;
      const n = (y1 - y0) * (x1 - x0);
      for (let c = 0; c < 3; c += 1) rgb[(y * width + x) * 3 + c] = Math.round(sum[c]! / n);
    }
  }
  return { width, height, rgb };
}

function paste(into: Pixels, picture: Pixels, left: number, top: number): void {
  for (let y = 0; y < picture.height && top + y < into.height; y += 1) {
    const width = Math.min(picture.width, into.width - left);
    picture.rgb.copy(
      into.rgb,
      ((top + y) * into.width + left) * 3,
      y * picture.width * 3,
      (y * picture.width + width) * 3,
    );
  }
}

export interface SheetCell {
  picture: Pixels;
  /** The caption drawn `cellWidth` wide, put under the picture. */
  caption: Pixels;
}

export interface SheetLayout {
  columns: number;
  cellWidth: number;
  gap: number;
  /** One byte per channel. */
  background: [number, number, number];
}

/** The grid of `cells`, row by row, as a PNG. */
export function contactSheet(cells: SheetCell[], layout: SheetLayout): Buffer {
  const { columns, cellWidth, gap, background } = layout;
  const shrunk = cells.map((cell) => ({
    picture: shrink(cell.picture, cellWidth),
    caption: cell.caption,
  }));
  const cellHeight = Math.max(...shrunk.map((cell) => cell.picture.height + cell.caption.height));
  const rows = Math.ceil(cells.length / columns);
  const width = columns * cellWidth + (columns + 1) * gap;
  const height = rows * cellHeight + (rows + 1) * gap;
  const sheet: Pixels = { width, height, rgb: Buffer.alloc(width * height * 3) };
  for (let i = 0; i < width * height; i += 1) sheet.rgb.set(background, i * 3);
  shrunk.forEach((cell, index) => {
    const left = gap + (index % columns) * (cellWidth + gap);
    const top = gap + Math.floor(index / columns) * (cellHeight + gap);
    paste(sheet, cell.picture, left, top);
    paste(sheet, cell.caption, left, top + cell.picture.height);
  });
  return pixelsToPng(sheet);
}
