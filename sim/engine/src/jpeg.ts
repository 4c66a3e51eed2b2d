/**
 * A tiny baseline JPEG writer for the stand-in's browser frames: every 8×8 block is one flat
 * colour (only DC coefficients), which is all a drawn page of boxes needs, and fast enough to
 * stream several agents at video rates without any image library.
 */

export type Rgb = [number, number, number];

/** Colour of the 8×8 block at block column `bx`, block row `by`. */
export type BlockPainter = (bx: number, by: number) => Rgb;

// Standard luminance DC table (ITU T.81, K.3): code lengths per category 0..11.
const DC_BITS = [0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0];
const DC_VALUES = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11];
// An AC table holding only end-of-block, one bit long: every block has no AC coefficients.
const AC_BITS = [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
const AC_VALUES = [0];

function huffmanCodes(bits: number[], values: number[]): Map<number, [number, number]> {
  const codes = new Map<number, [number, number]>();
  let code = 0;
  let k = 0;
  for (let length = 1; length <= 16; length += 1) {
    for (let i = 0; i < (bits[length - 1] ?? 0); i += 1) {
      codes.set(values[k++] as number, [code, length]);
      code += 1;
    }
    code <<= 1;
  }
  return codes;
}

const DC_CODES = huffmanCodes(DC_BITS, DC_VALUES);
const EOB = huffmanCodes(AC_BITS, AC_VALUES).get(0) as [number, number];

class BitWriter {
  private readonly bytes: number[] = [];
  private buffer = 0;
  private count = 0;

  write(value: number, length: number): void {
    for (let i = length - 1; i >= 0; i -= 1) {
      this.buffer = (this.buffer << 1) | ((value >> i) & 1);
      this.count += 1;
      if (this.count === 8) this.flushByte();
    }
  }

  private flushByte(): void {
    this.bytes.push(this.buffer);
    // A 0xFF in entropy-coded data is followed by a stuffed zero.
    if (this.buffer === 0xff) this.bytes.push(0);
    this.buffer = 0;
    this.count = 0;
  }

  finish(): number[] {
    if (this.count > 0) this.write(0xff, 8 - this.count); // pad with ones
    return this.bytes;
  }
}

function segment(marker: number, body: number[]): number[] {
  const length = body.length + 2;
  return [0xff, marker, length >> 8, length & 0xff, ...body];
}

function encodeDc(writer: BitWriter, diff: number): void {
  const magnitude = Math.abs(diff);
  const category = magnitude === 0 ? 0 : Math.floor(Math.log2(magnitude)) + 1;
  const [code, length] = DC_CODES.get(category) as [number, number];
  writer.write(code, length);
  if (category > 0) writer.write(diff < 0 ? diff + (1 << category) - 1 : diff, category);
  writer.write(EOB[0], EOB[1]);
}

const clampLevel = (v: number) => Math.max(-128, Math.min(127, Math.round(v - 128)));

/** A JPEG of `width`×`height` (multiples of 8) whose blocks `paint` colours. */
export function encodeBlockJpeg(width: number, height: number, paint: BlockPainter): Buffer {
  if (width % 8 !== 0 || height % 8 !== 0 || width <= 0 || height <= 0) {
    throw new Error("width and height must be positive multiples of 8");
  }
  const header = [
    0xff,
    0xd8,
    ...segment(0xe0, [0x4a, 0x46, 0x49, 0x46, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0]),
    // One quantisation table: 8 for DC, so a quantised DC is the block's level itself.
    ...segment(0xdb, [0, 8, ...new Array<number>(63).fill(1)]),
    ...segment(0xc0, [
      8,
      height >> 8,
      height & 0xff,
      width >> 8,
      width & 0xff,
      3,
      ...[1, 2, 3].flatMap((id) => [id, 0x11, 0]),
    ]),
    ...segment(0xc4, [0x00, ...DC_BITS, ...DC_VALUES, 0x10, ...AC_BITS, ...AC_VALUES]),
    ...segment(0xda, [3, 1, 0x00, 2, 0x00, 3, 0x00, 0, 63, 0]),
  ];
  const writer = new BitWriter();
  const previous = [0, 0, 0];
  for (let by = 0; by < height / 8; by += 1) {
    for (let bx = 0; bx < width / 8; bx += 1) {
      const [r, g, b] = paint(bx, by);
      const levels = [
        clampLevel(0.299 * r + 0.587 * g + 0.114 * b),
        clampLevel(-0.1687 * r - 0.3313 * g + 0.5 * b + 128),
        clampLevel(0.5 * r - 0.4187 * g - 0.0813 * b + 128),
      ];
      for (let c = 0; c < 3; c += 1) {
        const level = levels[c] as number;
        encodeDc(writer, level - (previous[c] as number));
        previous[c] = level;
      }
    }
  }
  return Buffer.from([...header, ...writer.finish(), 0xff, 0xd9]);
}
