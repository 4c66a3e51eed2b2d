// Escape sequences in captured terminal output, removed for plain display.

// ECMA-48: CSI (ESC "[" or the 8-bit CSI, parameter bytes, intermediate bytes,
// one final byte), OSC up to BEL or ST, the string controls DCS/SOS/PM/APC up
// to ST, then any other ESC with its intermediates and final byte.
const ESCAPE_PATTERN =
  // eslint-disable-next-line no-control-regex
  /(?:\u001b\[|\u009b)[0-?]*[ -/]*[@-~]|\u001b\][^\u0007\u001b]*(?:\u0007|\u001b\\)?|\u001b[PX^_][^\u001b]*(?:\u001b\\)?|\u001b[ -/]*[0-~]/g;

export function stripAnsi(text: string): string {
  return text.replace(ESCAPE_PATTERN, "");
}
