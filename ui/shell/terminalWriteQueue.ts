// Hands a pane's output to its widget. A burst of reads is joined and handed
// over once per frame; while the widget is still parsing a batch, new output
// waits here, so the widget's own buffer never overflows (it throws output away
// past its limit) and its parsing keeps yielding to input. A lone small chunk
// after quiet, such as the echo of a key, is handed over at once, and so is
// output that comes in just after a batch: that is a flood going on.
//
// The host stops reading a shell's output while too much of it is not yet
// acknowledged, so the queue reports what the widget has parsed of the
// host's bytes (not of the pane's own notes, such as the exit line).

/** The widget side: parses `data` and calls `parsed` when done. */
export type WriteSink = (data: Uint8Array, parsed: () => void) => void;

export interface FrameClock {
  request(callback: () => void): number;
  cancel(handle: number): void;
  /** Runs `callback` in a task of its own, as soon as the page is free. */
  soon(callback: () => void): void;
}

/** Chunks up to this size skip the frame wait when nothing is queued or being parsed. */
export const ECHO_CHUNK_BYTES = 512;

/** The most handed to the widget in one batch. */
export const BATCH_BYTES = 1 << 20;

/**
 * The widget parses in timer tasks that chain further timers, which the page slows to one per
 * 4 ms once nested deep; a message task between batches starts each chain afresh.
 */
function messageTasks(): (callback: () => void) => void {
  const channel = new MessageChannel();
  const waiting: Array<() => void> = [];
  channel.port1.onmessage = () => waiting.shift()?.();
  return (callback) => {
    waiting.push(callback);
    channel.port2.postMessage(null);
  };
}

let pageSoon: ((callback: () => void) => void) | null = null;

const animationFrames: FrameClock = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
  soon: (callback) => (pageSoon ??= messageTasks())(callback),
};

function join(chunks: Uint8Array[], total: number): Uint8Array {
  if (chunks.length === 1 && chunks[0]) return chunks[0];
  const out = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

/** Parsed bytes are acknowledged at once from this many on, else after ACK_DELAY_MS. */
export const ACK_BYTES = 64 * 1024;
export const ACK_DELAY_MS = 20;

/** Joins the parsed-byte counts of many small batches into few acknowledgements. */
export class AckBatcher {
  private pending = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly send: (bytes: number) => void) {}

  add(bytes: number): void {
    if (bytes <= 0) return;
    this.pending += bytes;
    if (this.pending >= ACK_BYTES) this.flush();
    else this.timer ??= setTimeout(() => this.flush(), ACK_DELAY_MS);
  }

  flush(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    const bytes = this.pending;
    this.pending = 0;
    if (bytes > 0) this.send(bytes);
  }

  close(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.pending = 0;
  }
}

export class TerminalWriteQueue {
  private chunks: Uint8Array[] = [];
  /** Per chunk: the pane's own text, which the host never sent. */
  private local: boolean[] = [];
  private queued = 0;
  private parsing = false;
  private frame: number | null = null;
  private closed = false;
  /**
   * A batch ended with nothing behind it, less than a frame ago. The page could not take in
   * output while it parsed, so what arrives now is most likely the same flood, held up by the
   * parsing: waiting a frame for it would leave the widget idle for most of one per batch.
   */
  private followOn = false;
  private soonPending = false;

  constructor(
    private readonly sink: WriteSink,
    private readonly clock: FrameClock = animationFrames,
    /** Called with the host's bytes in each batch once the widget has parsed it. */
    private readonly parsedHostBytes: (bytes: number) => void = () => undefined,
  ) {}

  /** Bytes waiting to be handed to the widget. */
  get pendingBytes(): number {
    return this.queued;
  }

  /** Queues output; `local` for the pane's own text, which is not acknowledged to the host. */
  push(bytes: Uint8Array, local = false): void {
    if (this.closed || bytes.length === 0) return;
    if (!this.parsing && this.queued === 0 && bytes.length <= ECHO_CHUNK_BYTES) {
      this.hand(bytes, local ? 0 : bytes.length);
      return;
    }
    this.chunks.push(bytes);
    this.local.push(local);
    this.queued += bytes.length;
    if (this.parsing) return;
    if (this.followOn) this.flushSoon();
    else this.schedule();
  }

  /** Drops what is queued and stops handing output over. */
  close(): void {
    this.closed = true;
    this.followOn = false;
    this.chunks = [];
    this.local = [];
    this.queued = 0;
    if (this.frame !== null) this.clock.cancel(this.frame);
    this.frame = null;
  }

  private schedule(): void {
    if (this.frame !== null) return;
    this.frame = this.clock.request(() => {
      this.frame = null;
      this.followOn = false;
      this.flush();
    });
  }

  private flushSoon(): void {
    if (this.soonPending) return;
    this.soonPending = true;
    this.clock.soon(() => {
      this.soonPending = false;
      this.flush();
    });
  }

  private flush(): void {
    if (this.closed || this.parsing || this.queued === 0) return;
    const batch: Uint8Array[] = [];
    let size = 0;
    let fromHost = 0;
    while (this.chunks.length > 0) {
      const next = this.chunks[0];
      if (!next) break;
      const room = BATCH_BYTES - size;
      if (room <= 0) break;
      const taken = Math.min(next.length, room);
      if (this.local[0] !== true) fromHost += taken;
      if (next.length <= room) {
        batch.push(next);
        this.chunks.shift();
        this.local.shift();
      } else {
        batch.push(next.subarray(0, room));
        this.chunks[0] = next.subarray(room);
      }
      size += taken;
    }
    this.queued -= size;
    this.hand(join(batch, size), fromHost);
  }

  private hand(data: Uint8Array, fromHost: number): void {
    this.parsing = true;
    this.sink(data, () => {
      this.parsing = false;
      if (!this.closed) this.parsedHostBytes(fromHost);
      // Output that came in while this batch was parsed goes over next: it has
      // waited for a batch already, and waiting a frame more would idle the widget.
      if (this.queued > 0) {
        this.flushSoon();
        return;
      }
      this.followOn = true;
      this.schedule();
    });
  }
}
