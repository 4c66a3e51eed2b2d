import { describe, expect, it } from "vitest";
import { latestDecoder } from "./latestDecode";

/** A decoder whose decodes the test finishes by hand, in any order it likes. */
function harness() {
  const pending = new Map<string, { resolve: (v: string) => void; reject: (e: Error) => void }>();
  const started: string[] = [];
  const shown: string[] = [];
  const discarded: string[] = [];
  const decoder = latestDecoder(
    (item: string) =>
      new Promise<string>((resolve, reject) => {
        started.push(item);
        pending.set(item, { resolve, reject });
      }),
    (r) => shown.push(r),
    (r) => discarded.push(r),
  );
  const settle = async () => {
    for (let i = 0; i < 5; i += 1) await Promise.resolve();
  };
  const finish = async (item: string, fail = false) => {
    const p = pending.get(item);
    if (!p) throw new Error(`${item} is not decoding`);
    pending.delete(item);
    if (fail) p.reject(new Error("bad frame"));
    else p.resolve(`${item}!`);
    await settle();
  };
  return { decoder, started, shown, discarded, finish };
}

describe("decoding a tile's frames", () => {
  it("decodes one at a time and, of the frames that came meanwhile, only the newest", async () => {
    const h = harness();
    h.decoder.push("f1");
    h.decoder.push("f2");
    h.decoder.push("f3");
    h.decoder.push("f4");
    expect(h.started).toEqual(["f1"]);
    await h.finish("f1");
    expect(h.started).toEqual(["f1", "f4"]);
    await h.finish("f4");
    expect(h.shown).toEqual(["f1!", "f4!"]);
    h.decoder.push("f5");
    expect(h.started).toEqual(["f1", "f4", "f5"]);
  });

  it("goes on with the next frame after one that does not decode", async () => {
    const h = harness();
    h.decoder.push("bad");
    h.decoder.push("good");
    await h.finish("bad", true);
    await h.finish("good");
    expect(h.shown).toEqual(["good!"]);
  });

  it("after closing, discards the decode under way and starts no other", async () => {
    const h = harness();
    h.decoder.push("f1");
    h.decoder.push("f2");
    h.decoder.close();
    await h.finish("f1");
    h.decoder.push("f3");
    expect(h.shown).toEqual([]);
    expect(h.discarded).toEqual(["f1!"]);
    expect(h.started).toEqual(["f1"]);
  });
});
