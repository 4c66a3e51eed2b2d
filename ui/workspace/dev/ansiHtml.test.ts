import { describe, expect, it } from "vitest";
import { AnsiColourer, ansiToHtml } from "./ansiHtml";

const E = "\u001b";

/** Each character with the style it is drawn in; runs may split differently. */
function styledChars(html: string): string[] {
  const box = document.createElement("div");
  box.innerHTML = html;
  return [...box.childNodes].flatMap((node) => {
    const style = node instanceof HTMLElement ? (node.getAttribute("style") ?? "") : "";
    return [...(node.textContent ?? "")].map((c) => `${c}|${style}`);
  });
}

describe("ansiToHtml", () => {
  it.each([
    ["plain text is escaped", "a < b && c > d", "a &lt; b &amp;&amp; c &gt; d"],
    [
      "a colour code colours the run",
      `${E}[32mok${E}[0m done`,
      '<span style="color:#98c379">ok</span> done',
    ],
    [
      "bold and dim join the colour in order",
      `${E}[1;2;31mx${E}[22my`,
      '<span style="color:#e06c75;font-weight:600;opacity:0.65">x</span><span style="color:#e06c75">y</span>',
    ],
    ["38;5;n takes the table entry", `${E}[38;5;94mi`, '<span style="color:#7fc4ff">i</span>'],
    ["38;5;n outside the table has no colour", `${E}[38;5;200mi`, "i"],
    ["38;2 sets rgb", `${E}[38;2;1;2;3mi${E}[39mj`, '<span style="color:rgb(1,2,3)">i</span>j'],
    ["an empty SGR resets", `${E}[33ma${E}[mb`, '<span style="color:#e5c07b">a</span>b'],
    ["other escapes and a lone ESC are dropped", `${E}[2Ka${E}]0;title\u0007b${E}(c${E}`, "abc"],
  ])("%s", (_name, input, html) => {
    expect(ansiToHtml(input)).toBe(html);
  });

  it("colours chunk by chunk as it would colour the whole text, even across a cut escape", () => {
    const text = `${E}[31mred ${E}[1mbold${E}[0m plain ${E}[94mblue${E}[0m\n`.repeat(3);
    for (const size of [1, 2, 3, 7, 50]) {
      const colourer = new AnsiColourer();
      let html = "";
      for (let i = 0; i < text.length; i += size) html += colourer.push(text.slice(i, i + size));
      html += colourer.flush();
      expect(styledChars(html)).toEqual(styledChars(ansiToHtml(text)));
      expect(html.replace(/<[^>]*>/g, "")).toBe("red bold plain blue\n".repeat(3));
    }
  });
});
