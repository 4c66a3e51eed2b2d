import { describe, expect, it } from "vitest";
import { trimRedrafts, trimRepeatedTail, trimTrailingFragments } from "./redraftTrim";

const BODY =
  "I updated the settings page so the save button now stays disabled until the form is valid. " +
  "The validation runs on every change and shows inline errors.";

describe("trimTrailingFragments", () => {
  it.each([
    {
      name: "cuts a lower-case fragment that repeats the reply",
      text: `${BODY}\nthe validation runs on every change and`,
      expected: BODY,
    },
    {
      name: "cuts a restated sentence made of words already said",
      text: `${BODY}\nThe validation runs on every change.`,
      expected: BODY,
    },
    {
      name: "cuts trailing empty lines together with the fragment",
      text: `${BODY}\nshows inline errors\n\n`,
      expected: BODY,
    },
    {
      name: "cuts a fragment opening with punctuation",
      text: `${BODY}\n, and shows the inline errors`,
      expected: BODY,
    },
    {
      name: "keeps a fragment when the text before it does not end a sentence",
      text: `${BODY.slice(0, -1)}\nthe validation runs on every change and`,
    },
    {
      name: "keeps a closing sentence with new words",
      text: `${BODY}\nLet me know if you want anything else.`,
    },
    {
      name: "keeps a lower-case line with mostly new words (no strong sign)",
      text: `${BODY}\nand tomorrow we could deploy it to staging`,
    },
    {
      name: "keeps list items, headings, quotes, tables and paths",
      text: `${BODY}\n- the validation runs on every change`,
    },
    { name: "keeps a heading", text: `${BODY}\n# the validation runs` },
    { name: "keeps a quote", text: `${BODY}\n> the validation runs` },
    { name: "keeps a table row", text: `${BODY}\n| the validation | runs |` },
    { name: "keeps a relative path", text: `${BODY}\n./the/validation/runs` },
    { name: "keeps a web address", text: `${BODY}\nhttps://example.com/validation` },
    {
      name: "never trims when a code fence is in the last 800 characters",
      text: `Example:\n\`\`\`ts\nconst a = 1;\n\`\`\`\n${BODY}\nthe validation runs on every change and`,
    },
    { name: "keeps short replies", text: "Done.\nthe done" },
    {
      name: "keeps a reply without line breaks",
      text: `${BODY} the validation runs on every change and`,
    },
    {
      name: "does not look at lines that start before offset 120",
      text: `Okay.\nthe validation runs on every change and shows inline errors and more words to pass the minimum length of text`,
    },
  ])("$name", ({ text, expected }) => {
    expect(trimTrailingFragments(text)).toBe(expected ?? text);
  });
});

describe("trimRepeatedTail", () => {
  const LOOP =
    "Sure, I will run the build now. run the build now and check it. run the build now please.";

  it.each([
    {
      name: "cuts a last line that loops over one phrase after its first sentence",
      text: `Here is the plan.\n${LOOP}`,
      expected: "Here is the plan.\nSure, I will run the build now.",
    },
    {
      name: "drops blank lines after the looping line",
      text: `${LOOP}\n\n`,
      expected: "Sure, I will run the build now.",
    },
    {
      name: "keeps a line whose phrase occurs only twice",
      text: "Sure, I will run the build now. run the build now and check it. Then we are done here.",
    },
    {
      name: "keeps a line without a lower-case restart after a sentence end",
      text: "Sure, I will run the build now. Run the build now and check it. Run the build now please.",
    },
    {
      name: "keeps a looping line that holds a code fence",
      text: "```run the build now. run the build now and check it. run the build now please.",
    },
    { name: "keeps short lines", text: "run it. run it. run it." },
  ])("$name", ({ text, expected }) => {
    expect(trimRepeatedTail(text)).toBe(expected ?? text);
  });
});

describe("trimRedrafts", () => {
  it("feeds the first pass into the second", () => {
    const loop =
      "Sure, I will run the build now. run the build now and check it. run the build now please.";
    const text = `${BODY}\n${loop}\nrun the build now and`;
    expect(trimRedrafts(text)).toBe(`${BODY}\nSure, I will run the build now.`);
  });
});
