import { fireEvent, render, screen } from "@testing-library/react";
import type { ComponentProps } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { RichText } from "../conversation/TextBlockView";
import { setHostTransportForTesting } from "../shell/host";
import { PreviewMarkdown } from "./PreviewPanels";
import { PARAGRAPH_BLOCK } from "./previewModel";

// Counts how often a finished paragraph's place in the tree is drawn again, and how often the
// streaming tail is parsed, without changing what either renders.
const counts = vi.hoisted(() => ({ finished: 0, tail: 0 }));
vi.mock("../conversation/Markdown", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../conversation/Markdown")>();
  return {
    ...actual,
    InertMarkdown: (props: ComponentProps<typeof actual.InertMarkdown>) => {
      counts.finished += 1;
      return <actual.InertMarkdown {...props} />;
    },
    FadingInertMarkdown: (props: ComponentProps<typeof actual.FadingInertMarkdown>) => {
      counts.tail += 1;
      return <actual.FadingInertMarkdown {...props} />;
    },
  };
});

beforeEach(() => {
  counts.finished = 0;
  counts.tail = 0;
});

/** A planner answer of `screens` screens: headings, prose, lists, code, a rule and a section. */
function answer(screens: number): string {
  const parts: string[] = [];
  for (let i = 1; i <= screens; i += 1) {
    parts.push(
      `## Screen ${i}\n\nThe **orders view ${i}** lists orders with a \`status\` badge.\n\n` +
        "- **Header**: name and search\n- **List**: date and total\n\n" +
        (i % 5 === 0 ? "```ts\nconst rows = load();\n\nshow(rows);\n```\n\n" : "") +
        (i % 7 === 0 ? ":::collapsed Details\nKept filters.\n\nA retry line.\n:::\n\n" : "") +
        (i % 9 === 0 ? "---\n\n" : "") +
        "1. Pick a customer.\n2. The list loads.\n",
    );
  }
  return parts.join("\n");
}

/** The text as frames would deliver it: prefixes cut at uneven places, inside words too. */
function frames(text: string): string[] {
  const cuts: string[] = [];
  for (let end = 0, step = 1; end < text.length; step = (step * 7 + 3) % 97) {
    end = Math.min(text.length, end + step + 1);
    cuts.push(text.slice(0, end));
  }
  return cuts;
}

/** The HTML without the panel's unstyled block boxes. */
function unboxed(root: HTMLElement): string {
  const copy = root.cloneNode(true) as HTMLElement;
  for (
    let box = copy.querySelector(".preview-block");
    box;
    box = copy.querySelector(".preview-block")
  ) {
    box.replaceWith(...Array.from(box.childNodes));
  }
  return copy.innerHTML;
}

describe("preview Markdown", () => {
  it.each([
    { name: "a short answer", from: answer(3), to: answer(3) },
    { name: "an answer of many shelves", from: answer(90), to: answer(90) },
    {
      name: "a restart with another answer",
      from: answer(40),
      to: answer(12).replace(/Screen/g, "View"),
    },
  ])(
    "$name: streamed then settled draws what a fresh settled render draws",
    ({ from, to }) => {
      const streamed = render(<PreviewMarkdown text="" streaming />);
      for (const text of [...frames(from), ...frames(to)]) {
        streamed.rerender(<PreviewMarkdown text={text} streaming />);
      }
      streamed.rerender(<PreviewMarkdown text={to} streaming={false} />);
      const settled = render(<PreviewMarkdown text={to} streaming={false} />).container;
      expect(streamed.container.innerHTML).toBe(settled.innerHTML);
      // The chat's renderer draws the same Markdown; the panel only adds its boxes.
      const chat = render(<RichText text={to} streaming={false} />).container;
      expect(unboxed(settled)).toBe(chat.innerHTML);
    },
    // Hundreds of frames of a long answer: slow on a loaded machine, not a hang.
    60_000,
  );

  it("while streaming, draws the tail as the chat does", () => {
    const text = `${answer(30)}\nStill arriving wor`;
    const panel = render(<PreviewMarkdown text={text} streaming />).container;
    const chat = render(<RichText text={text} streaming />).container;
    expect(unboxed(panel)).toBe(chat.innerHTML);
    expect(panel.querySelectorAll(".md-fade-word").length).toBeGreaterThan(0);
  });

  it("a frame of a long answer draws only the open block and parses only the tail", () => {
    const full = answer(120);
    const view = render(<PreviewMarkdown text="" streaming />);
    const cuts = frames(full);
    const late: number[] = [];
    cuts.forEach((text, i) => {
      counts.finished = 0;
      counts.tail = 0;
      view.rerender(<PreviewMarkdown text={text} streaming />);
      if (i > cuts.length / 2) late.push(counts.finished);
      expect(counts.tail).toBeLessThanOrEqual(1);
    });
    // Late frames, with hundreds of paragraphs above, redraw at most the two blocks that a
    // paragraph break can touch: the one it closes and the one it opens.
    expect(Math.max(...late)).toBeLessThanOrEqual(2 * PARAGRAPH_BLOCK);
    const paragraphs = view.container.querySelectorAll(".md").length;
    expect(paragraphs).toBeGreaterThan(PARAGRAPH_BLOCK * PARAGRAPH_BLOCK);
    // No box holds more than a block's worth of children, so layout touches few of them.
    const boxes = [
      view.container.querySelector(".text-block"),
      ...view.container.querySelectorAll(".preview-block"),
    ];
    for (const box of boxes)
      expect(box?.childElementCount).toBeLessThanOrEqual(PARAGRAPH_BLOCK + 1);
  }, 60_000);

  it("keeps the drawn elements of finished paragraphs as the answer grows", () => {
    const full = answer(40);
    const view = render(<PreviewMarkdown text={full.slice(0, full.length / 2)} streaming />);
    const first = view.container.querySelector(".md");
    view.rerender(<PreviewMarkdown text={full} streaming />);
    view.rerender(<PreviewMarkdown text={full} streaming={false} />);
    expect(view.container.querySelector(".md")).toBe(first);
  });
});

describe("text in a preview is for reading", () => {
  it.each([false, true])(
    "shows links as styled text and offers no paths or RUN to click (streaming: %s)",
    (streaming) => {
      const invoked: string[] = [];
      setHostTransportForTesting({
        isNative: true,
        windowLabel: "main",
        invoke: (command) => {
          invoked.push(command);
          return Promise.resolve(null);
        },
      });
      const text =
        "See [the guide](https://example.test/guide) and src/app/main.ts.\n\n" +
        "```terminal\nnpm test\n```\n\nMore to come";
      render(<PreviewMarkdown text={text} streaming={streaming} />);
      const link = screen.getByText("the guide");
      expect(link.tagName).toBe("SPAN");
      fireEvent.click(link);
      expect(document.querySelector("a, button")).toBeNull();
      expect(screen.getByText("npm test")).toBeTruthy();
      expect(invoked).toEqual([]);
      setHostTransportForTesting(undefined);
    },
  );
});
