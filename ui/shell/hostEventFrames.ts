// Decodes the host's event stream: frames of [u32 frame length][u32 header
// length][header JSON][raw bytes], lengths little-endian. A frame may be split
// across reads, and one read may hold many frames.

export interface HostEventFrame {
  event: string;
  payload: unknown;
  /** The raw bytes that follow the header, when the event carries any. */
  bytes?: Uint8Array;
}

interface FrameHeader {
  e: string;
  p: unknown;
  b: boolean;
}

export class HostEventFrameDecoder {
  private buffer = new Uint8Array(0);
  private readonly text = new TextDecoder();

  constructor(private readonly onFrame: (frame: HostEventFrame) => void) {}

  push(chunk: Uint8Array): void {
    let data = chunk;
    if (this.buffer.length > 0) {
      data = new Uint8Array(this.buffer.length + chunk.length);
      data.set(this.buffer);
      data.set(chunk, this.buffer.length);
    }
    const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
    let offset = 0;
    while (data.length - offset >= 4) {
      const frameLength = view.getUint32(offset, true);
      if (data.length - offset - 4 < frameLength) break;
      const headerLength = view.getUint32(offset + 4, true);
      const headerStart = offset + 8;
      const bytesStart = headerStart + headerLength;
      const frameEnd = offset + 4 + frameLength;
      const header = JSON.parse(
        this.text.decode(data.subarray(headerStart, bytesStart)),
      ) as FrameHeader;
      this.onFrame({
        event: header.e,
        payload: header.p,
        // A copy, so listeners may keep it after the read buffer is reused.
        bytes: header.b ? data.slice(bytesStart, frameEnd) : undefined,
      });
      offset = frameEnd;
    }
    this.buffer = offset === data.length ? new Uint8Array(0) : data.slice(offset);
  }
}
