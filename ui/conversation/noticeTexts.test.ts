import { describe, expect, it } from "vitest";
import type { TestingAgent } from "../workspace/testAgents";
import { shownUrl, testingNotice, waitingText } from "./noticeTexts";

const agent = (name: string, fields: Partial<TestingAgent> = {}): TestingAgent => ({
  id: name.toLowerCase(),
  name,
  status: "running",
  ...fields,
});
const session = (fields: Partial<Parameters<typeof testingNotice>[0]>) => ({
  active: true,
  paused: false,
  pausedReason: null,
  agents: [],
  ...fields,
});
const retry = (attempt: number, error: string) => ({ attempt, maxRetries: 5, error, at: 0 });

describe("notice texts", () => {
  it.each([
    [1, "Waiting for 1 background agent to finish…"],
    [3, "Waiting for 3 background agents to finish…"],
  ])("waiting for %i", (count, text) => expect(waitingText(count)).toBe(text));

  it.each([
    ["no session", session({ active: false }), null],
    ["the developer alone", session({}), "The developer is testing your app…"],
    ["one agent", session({ agents: [agent("Ann")] }), "1 testing agent is testing your app…"],
    [
      "two agents",
      session({ agents: [agent("Ann"), agent("Bo")] }),
      "2 testing agents are testing your app…",
    ],
    [
      "paused without a reason",
      session({ active: false, paused: true }),
      "Testing paused: a testing agent stopped",
    ],
    [
      "paused with a long reason",
      session({ paused: true, pausedReason: `  the   browser ${"x".repeat(80)}` }),
      `Testing paused: the browser ${"x".repeat(60 - 12)}…`,
    ],
  ])("status line: %s", (_name, input, text) => {
    expect(testingNotice(input)?.status.text ?? null).toBe(text);
  });

  it("names one failed or retrying agent, counts several, and lists them all as the tooltip", () => {
    const one = testingNotice(
      session({
        agents: [
          agent("Ann", { status: "failed", failReason: ` ${"y".repeat(90)} ` }),
          agent("Bo", { retry: retry(2, "timeout") }),
        ],
      }),
    );
    expect(one?.failed?.text).toBe(`Ann hit an error: ${"y".repeat(80)}…`);
    expect(one?.retrying?.text).toBe("Bo is retrying (attempt 2/5): timeout");

    const several = testingNotice(
      session({
        agents: [
          agent("Ann", { status: "failed" }),
          agent("Bo", { status: "failed", failReason: "crash", retry: retry(1, "503") }),
          agent("Cy", { retry: retry(3, "reset") }),
        ],
      }),
    );
    expect(several?.failed).toEqual({
      text: "2 testing agents hit an error",
      tooltip: "Ann: unknown error\nBo: crash",
    });
    expect(several?.retrying).toEqual({
      text: "2 testing agents are retrying",
      tooltip: "Bo: attempt 1/5 — 503\nCy: attempt 3/5 — reset",
    });
  });

  it.each([
    ["https://app.norb.dev/x", "app.norb.dev/x"],
    ["HTTP://a.b", "a.b"],
    ["ftp://a.b", "ftp://a.b"],
  ])("shows %s as %s", (url, shown) => expect(shownUrl(url)).toBe(shown));
});
