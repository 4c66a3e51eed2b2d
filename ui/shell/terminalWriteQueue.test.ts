import { describe, expect, it, vi } from "vitest";
import {
  ACK_BYTES,
  ACK_DELAY_MS,
  AckBatcher,
  BATCH_BYTES,
  ECHO_CHUNK_BYTES,
  type FrameClock,
  TerminalWriteQueue,
} from "./terminalWriteQueue";

function harness() {
  const frames = new Map<number, () => void>();
  let next = 1;
  const tasks: Array<() => void> = [];
  const clock: FrameClock = {
    request: (callback) => {
      frames.set(next, callback);
      return next++;
    },
    cancel: (handle) => frames.delete(handle),
    soon: (callback) => tasks.push(callback),
  };
  const written: Uint8Array[] = [];
  const waiting: Array<() => void> = [];
  const acknowledged: number[] = [];
  const queue = new TerminalWriteQueue(
    (data, parsed) => {
      written.push(data);
      waiting.push(parsed);
    },
    clock,
    (n) => acknowledged.push(n),
  );
  return {
    queue,
    written,
    acknowledged,
    frameCount: () => frames.size,
    runFrame: () => {
      const callbacks = [...frames.values()];
      frames.clear();
      callbacks.forEach((c) => c());
    },
    /** The widget reports its batch parsed, and the task that follows runs. */
    finishParsing: () => {
      waiting.shift()?.();
      tasks.splice(0).forEach((t) => t());
    },
    runTasks: () => tasks.splice(0).forEach((t) => t()),
  };
}

const bytes = (length: number, fill = 97) => new Uint8Array(length).fill(fill);
const text = (chunks: Uint8Array[]) => chunks.map((c) => new TextDecoder().decode(c)).join("");

describe("terminal write queue", () => {
  it.each([
    { what: "a key's echo after quiet", size: 1, atOnce: true },
    { what: "a small chunk at the bound", size: ECHO_CHUNK_BYTES, atOnce: true },
    { what: "a larger chunk", size: ECHO_CHUNK_BYTES + 1, atOnce: false },
  ])("hands over $what at once: $atOnce", ({ size, atOnce }) => {
    const h = harness();
    h.queue.push(bytes(size));
    expect(h.written.length).toBe(atOnce ? 1 : 0);
    h.runFrame();
    expect(h.written.map((c) => c.length)).toEqual([size]);
  });

  it("joins a burst that comes within one frame into one write", () => {
    const h = harness();
    h.queue.push(bytes(4096, 97));
    h.queue.push(bytes(3, 98));
    h.queue.push(bytes(4096, 99));
    expect(h.written).toEqual([]);
    expect(h.frameCount()).toBe(1);
    h.runFrame();
    expect(h.written.map((c) => c.length)).toEqual([8195]);
    expect(text(h.written)).toBe("a".repeat(4096) + "bbb" + "c".repeat(4096));
  });

  it("holds output while the widget parses and sends all of it when parsing ends", () => {
    const h = harness();
    h.queue.push(bytes(1, 120));
    // Small chunks behind a write still being parsed wait too: order is kept.
    h.queue.push(bytes(2, 121));
    h.queue.push(bytes(5000, 122));
    expect(h.written.length).toBe(1);
    h.runFrame();
    expect(h.written.length).toBe(1);
    expect(h.queue.pendingBytes).toBe(5002);
    h.finishParsing();
    expect(text(h.written)).toBe("x" + "yy" + "z".repeat(5000));
    expect(h.written.length).toBe(2);
    h.finishParsing();
    // Quiet again: the next key's echo goes straight through.
    h.queue.push(bytes(1, 120));
    expect(h.written.length).toBe(3);
  });

  it("goes on with a flood as soon as the page is free until a frame passes without output", () => {
    const h = harness();
    h.queue.push(bytes(5000, 97));
    h.runFrame();
    h.finishParsing();
    // Held up while the batch was parsed: no frame's wait, and a burst still shares one write.
    h.queue.push(bytes(5000, 98));
    h.queue.push(bytes(5000, 99));
    expect(h.written.length).toBe(1);
    h.runTasks();
    expect(h.written.map((c) => c.length)).toEqual([5000, 10000]);
    h.finishParsing();
    // A frame with nothing new ends the flood: the next output waits for a frame again.
    h.runFrame();
    h.queue.push(bytes(5000, 100));
    h.runTasks();
    expect(h.written.length).toBe(2);
    h.runFrame();
    expect(text(h.written)).toBe(
      "a".repeat(5000) + "b".repeat(5000) + "c".repeat(5000) + "d".repeat(5000),
    );
  });

  it("splits a flood into bounded batches, losing and reordering nothing", () => {
    const h = harness();
    const total = BATCH_BYTES * 2 + 12345;
    const sent: number[] = [];
    while (sent.length < total) {
      const size = Math.min(70_001, total - sent.length);
      const chunk = new Uint8Array(size).map((_, j) => (sent.length + j) % 251);
      sent.push(...chunk);
      h.queue.push(chunk);
    }
    h.runFrame();
    while (h.written.length < 3) h.finishParsing();
    h.finishParsing();
    expect(h.written.map((c) => c.length)).toEqual([BATCH_BYTES, BATCH_BYTES, 12345]);
    const received = h.written.flatMap((c) => [...c]);
    expect(received.length).toBe(total);
    expect(received.every((value, i) => value === sent[i])).toBe(true);
    expect(h.queue.pendingBytes).toBe(0);
  });

  it("reports the host's bytes once parsed, batch by batch, without the pane's own notes", () => {
    const h = harness();
    h.queue.push(bytes(1));
    expect(h.acknowledged).toEqual([]);
    h.finishParsing();
    expect(h.acknowledged).toEqual([1]);
    h.queue.push(bytes(BATCH_BYTES - 10));
    h.queue.push(bytes(30), true);
    h.queue.push(bytes(100));
    h.runFrame();
    h.finishParsing();
    // The note straddles the batch edge: 10 of its bytes in the first batch, 20 in the second.
    h.finishParsing();
    expect(h.written.map((c) => c.length)).toEqual([1, BATCH_BYTES, 120]);
    expect(h.acknowledged).toEqual([1, BATCH_BYTES - 10, 100]);
  });

  it("drops queued output and its frame when closed", () => {
    const h = harness();
    h.queue.push(bytes(9000));
    h.queue.close();
    expect(h.frameCount()).toBe(0);
    h.queue.push(bytes(1));
    h.runFrame();
    expect(h.written).toEqual([]);
  });
});

describe("acknowledgements", () => {
  it("joins small counts until a delay or a large count, and forgets them when closed", () => {
    vi.useFakeTimers();
    try {
      const sent: number[] = [];
      const acks = new AckBatcher((n) => sent.push(n));
      acks.add(3);
      acks.add(4);
      expect(sent).toEqual([]);
      vi.advanceTimersByTime(ACK_DELAY_MS);
      expect(sent).toEqual([7]);
      acks.add(5);
      acks.add(ACK_BYTES);
      expect(sent).toEqual([7, ACK_BYTES + 5]);
      vi.advanceTimersByTime(ACK_DELAY_MS);
      acks.add(9);
      acks.close();
      vi.advanceTimersByTime(ACK_DELAY_MS);
      expect(sent).toEqual([7, ACK_BYTES + 5]);
    } finally {
      vi.useRealTimers();
    }
  });
});
