import { afterEach, describe, expect, it } from "vitest";
import { setHostTransportForTesting } from "./host";
import { interruptPane } from "./terminalInterrupt";

afterEach(() => setHostTransportForTesting(undefined));

describe("interrupting a pane", () => {
  it.each([
    { form: "job control", endsChildren: false, answer: true, writes: [], shown: [] },
    { form: "job control", endsChildren: false, answer: false, writes: [], shown: [] },
    { form: "children ended", endsChildren: true, answer: true, writes: [], shown: ["^C\r\n"] },
    {
      form: "children ended",
      endsChildren: true,
      answer: false,
      writes: [{ id: "pane-1", data: "\u0003" }],
      shown: [],
    },
  ])("$form, a job running: $answer", async ({ endsChildren, answer, writes, shown }) => {
    const calls: Array<[string, Record<string, unknown>]> = [];
    setHostTransportForTesting({
      isNative: true,
      windowLabel: "main",
      invoke: (command, args) => {
        calls.push([command, args]);
        return Promise.resolve(command === "terminal_interrupt" ? answer : null);
      },
    });
    const seen: string[] = [];
    await interruptPane("pane-1", (text) => seen.push(text), endsChildren);
    expect(calls[0]).toEqual(["terminal_interrupt", { id: "pane-1" }]);
    expect(calls.slice(1).map(([, args]) => args)).toEqual(writes);
    expect(seen).toEqual(shown);
  });
});
