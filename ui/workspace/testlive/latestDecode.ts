// Decoding a tile's frames one at a time: while one decodes, only the newest frame to arrive
// waits, so a slow decode drops the frames in between instead of piling up decodes (and their
// pictures) behind it.

export interface LatestDecoder<T> {
  /** Decodes `item` now, or after the decode under way when there is one, replacing any wait. */
  push(item: T): void;
  /** No more shows: a decode that ends later is discarded, the waiting item dropped. */
  close(): void;
}

export function latestDecoder<T, R>(
  decode: (item: T) => Promise<R>,
  show: (result: R) => void,
  discard: (result: R) => void,
): LatestDecoder<T> {
  let busy = false;
  let closed = false;
  let waiting: { item: T } | null = null;

  const run = (item: T) => {
    busy = true;
    decode(item)
      .then(
        (result) => (closed ? discard(result) : show(result)),
        () => undefined, // a frame that does not decode leaves the last one up
      )
      .finally(() => {
        busy = false;
        const next = waiting;
        waiting = null;
        if (next !== null && !closed) run(next.item);
      });
  };

  return {
    push(item) {
      if (closed) return;
      if (busy) waiting = { item };
      else run(item);
    },
    close() {
      closed = true;
      waiting = null;
    },
  };
}
