import { describe, expect, it } from "vitest";
import { type HostEventFrame, HostEventFrameDecoder } from "./hostEventFrames";

function frame(event: string, payload: unknown, bytes?: Uint8Array): Uint8Array {
  const header = new TextEncoder().encode(JSON.stringify({ e: event, p: payload, b: !!bytes }));
  const body = bytes ?? new Uint8Array(0);
  const out = new Uint8Array(8 + header.length + body.length);
  const view = new DataView(out.buffer);
  view.setUint32(0, 4 + header.length + body.length, true);
  view.setUint32(4, header.length, true);
  out.set(header, 8);
  out.set(body, 8 + header.length);
  return out;
}

function concat(...parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

describe("HostEventFrameDecoder", () => {
  // "é" is two bytes and "€" three: a split inside them must not garble anything.
  const euro = new TextEncoder().encode("a€b");
  const stream = concat(
    frame("deep-link-url", "norb://auth?code=é"),
    frame("terminal:data", { id: "t1" }, euro),
    frame("terminal:exit", { id: "t1", code: 0 }),
  );
  // Byte payloads compared as plain arrays: the test's encoder and the page's
  // typed arrays may come from different realms.
  const plain = (f: HostEventFrame) => ({ ...f, bytes: f.bytes && Array.from(f.bytes) });
  const expected = [
    { event: "deep-link-url", payload: "norb://auth?code=é", bytes: undefined },
    { event: "terminal:data", payload: { id: "t1" }, bytes: Array.from(euro) },
    { event: "terminal:exit", payload: { id: "t1", code: 0 }, bytes: undefined },
  ];

  it.each([1, 2, 3, 5, 7, 64, stream.length])(
    "decodes the same frames whatever the read size (%i bytes)",
    (size) => {
      const frames: HostEventFrame[] = [];
      const decoder = new HostEventFrameDecoder((f) => frames.push(f));
      for (let at = 0; at < stream.length; at += size) decoder.push(stream.subarray(at, at + size));
      expect(frames.map(plain)).toEqual(expected);
    },
  );

  it("hands out byte payloads that stay intact when the read buffer is reused", () => {
    const frames: HostEventFrame[] = [];
    const decoder = new HostEventFrameDecoder((f) => frames.push(f));
    const read = frame("terminal:data", { id: "t1" }, new Uint8Array([1, 2, 3]));
    decoder.push(read);
    read.fill(0);
    expect(Array.from(frames[0]?.bytes ?? [])).toEqual([1, 2, 3]);
  });
});
