import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { cachedMarkdown } from "./Markdown";
import { RichText } from "./TextBlockView";

describe("streaming text", () => {
  it("fades in words of the tail paragraph only, never inside code", () => {
    const { container } = render(
      <RichText text={"Finished first paragraph.\n\nTail words with `code` here"} streaming />,
    );
    const [first, tail] = Array.from(container.querySelectorAll(".md"));
    expect(first?.querySelectorAll(".md-fade-word")).toHaveLength(0);
    expect(
      Array.from(tail?.querySelectorAll(".md-fade-word") ?? []).map((w) => w.textContent),
    ).toEqual(["Tail", "words", "with", "here"]);
    expect(tail?.querySelector("code")?.textContent).toBe("code");
  });

  it("marks a collapsed section still open at the end while streaming", () => {
    const { rerender } = render(<RichText text={"Intro\n:::collapsed Plan\nstep one"} streaming />);
    expect(screen.getByText("Still writing")).toBeTruthy();
    rerender(<RichText text={"Intro\n:::collapsed Plan\nstep one\n:::"} streaming />);
    expect(screen.queryByText("Still writing")).toBeNull();
  });

  it("keeps one rendered element per finished part text", () => {
    expect(cachedMarkdown("same **text**")).toBe(cachedMarkdown("same **text**"));
    expect(cachedMarkdown("same **text**")).not.toBe(cachedMarkdown("other"));
  });
});

describe("raw HTML in a message", () => {
  it.each([
    ["a block", "<div>hello</div>", "<div>hello</div>"],
    ["inline", "a <b>bold</b> word", "a <b>bold</b> word"],
    ["a comment", "before\n\n<!-- note -->", "before<!-- note -->"],
    ["in a quote", "> <span>quoted</span>", "<span>quoted</span>"],
  ])("%s is shown as the text written", (_, text, shown) => {
    const { container } = render(<RichText text={text} streaming={false} />);
    expect(container.textContent?.trim()).toBe(shown);
    expect(container.querySelector(".md div, b, span:not([class])")).toBeNull();
  });

  it("keeps HTML in code as code", () => {
    const { container } = render(<RichText text={"```html\n<p>x</p>\n```"} streaming={false} />);
    expect(container.querySelector("pre code")?.textContent?.trim()).toBe("<p>x</p>");
  });
});

describe("a long code block while it streams", () => {
  it("is coloured as it will be once complete", () => {
    const lines = Array.from(
      { length: 95 },
      (_, i) => `const value${i} = compute("label ${i}"); // ${i}`,
    );
    const text = `\`\`\`ts\n${lines.join("\n")}\n\`\`\``;
    const streaming = render(<RichText text={`Intro\n\n${text}`} streaming />).container;
    const settled = render(<RichText text={`Intro\n\n${text}`} streaming={false} />).container;
    const code = (root: HTMLElement) => root.querySelector("pre code");
    expect(code(streaming)?.querySelectorAll(".hljs-string")).toHaveLength(95);
    expect(code(streaming)?.innerHTML).toBe(code(settled)?.innerHTML);
    expect(code(streaming)?.className).toBe(code(settled)?.className);
  });
});
