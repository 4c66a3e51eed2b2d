import { describe, expect, it } from "vitest";
import { gateTexts } from "./gateTexts";

describe("gateTexts", () => {
  it.each([
    {
      name: "a single step",
      type: "request_step",
      data: { steps: [{ step: 3, title: "Login" }] },
      expected: {
        accept: "Build This Step",
        title: "Build This Step",
        subtitle: "Writing and checking the code",
      },
    },
    {
      name: "two valid steps among invalid entries",
      type: "request_step",
      data: {
        steps: [
          { step: 1, title: "A" },
          { step: "2", title: "B" },
          { step: 3, title: "C" },
        ],
      },
      expected: {
        accept: "Build 2 Steps",
        subtitle: "2 steps, built back-to-back",
        resolved: "Approved — Building the steps",
        steps: [
          { step: 1, title: "A" },
          { step: 3, title: "C" },
        ],
      },
    },
    {
      name: "a known next phase",
      type: "request_next_phase",
      data: { next_phase: "planning" },
      expected: {
        accept: "Move to Build Planning",
        deny: "Stay Here",
        title: "Move on to Build Planning",
        subtitle: "Next up: Build Planning",
        resolved: "Moving to Build Planning",
      },
    },
    {
      name: "an unknown next phase",
      type: "request_next_phase",
      data: { next_phase: "party" },
      expected: {
        accept: "Move to Next Phase",
        title: "Move on to the next phase",
        subtitle: "Next up: the next phase",
        description: "Move to the next phase of building your app.",
        resolved: "Moving to the next phase",
      },
    },
    {
      name: "an unknown request type",
      type: "launch_rockets",
      data: {},
      expected: { accept: "Accept", deny: "Deny", title: "Action Required", resolved: "Approved" },
    },
    {
      name: "start development",
      type: "start_development",
      data: {},
      expected: {
        accept: "Start Building",
        deny: "Not Yet",
        resolved: "Approved — Building your app",
      },
    },
  ])("$name", ({ type, data, expected }) => {
    const texts = gateTexts(type, data);
    expect(texts).toMatchObject(expected);
    if (!("steps" in expected)) expect(texts.steps).toBeUndefined();
  });
});
