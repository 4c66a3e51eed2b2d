import { fireEvent, render } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { Block, Message } from "./messageModel";
import { MessageRow } from "./MessageRow";
import { useProjectStore } from "../platform/projectStore";
import { usePreferenceStore } from "../shell/preferenceStore";

const payloads = [
  "<script>alert(1)</script>",
  '<img src=x onerror="alert(1)">',
  '<a href="javascript:alert(1)">click</a>',
  "[click](javascript:alert(1))",
  "[click](JAVASCRIPT:alert(1))",
  "[click](java\tscript:alert(1))",
  "[click](data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==)",
  "[ref]\n\n[ref]: javascript:alert(1)",
  "<javascript:alert(1)>",
  '<svg onload="alert(1)"><script>alert(1)</script></svg>',
  '<iframe src="javascript:alert(1)"></iframe>',
  '<div onclick="alert(1)">x</div>',
  "![x](javascript:alert(1))",
  '<details open ontoggle="alert(1)">',
  "```html\n<script>alert(1)</script>\n```",
  '```image\n" onerror=alert(1) x=".png\n```',
  "`C:\\x\\<img src=x onerror=alert(1)>`",
  ":::collapsed <img src=x onerror=alert(1)>\n<script>alert(1)</script>\n:::",
];

function blocksFor(payload: string): Block[] {
  return [
    { type: "text", content: payload },
    { type: "image", filename: payload, path: payload, media_type: "image/png" },
    { type: "file", filename: payload, path: payload, media_type: "application/pdf" },
    {
      type: "shimmer_status",
      toolCallId: "a",
      text: payload,
      active: false,
      output: payload,
      isError: true,
    },
    {
      type: "shimmer_status",
      toolCallId: "b",
      text: "Ran x",
      active: false,
      toolMeta: { kind: "bash", command: payload, stdout: payload },
    },
    { type: "diff", filename: payload, hunks: [[`+${payload}`]] },
    { type: "norb_wiki", title: payload, content: payload, found: true },
    { type: "planner_error", error: payload, status: "error", source: "x" },
    {
      type: "thinking",
      live: true,
      startedAt: 0,
      segments: [
        {
          model: "m",
          round: 1,
          items: [
            { kind: "said", chunks: [payload] },
            { kind: "reasoning", chunks: [payload] },
          ],
        },
      ],
    },
  ];
}

beforeEach(() => {
  useProjectStore.setState({ selectedProjectId: "p1" });
  usePreferenceStore.setState({ thinkingDisplay: "focused" });
});

describe("untrusted content", () => {
  it.each(payloads)("%j cannot run script", (payload) => {
    const message: Message = {
      id: "x",
      role: "assistant",
      blocks: blocksFor(payload),
      createdAt: "",
    };
    const { container } = render(
      <MessageRow
        message={message}
        streaming={false}
        reveal={false}
        highlighted={false}
        onRevealDone={() => undefined}
      />,
    );
    // Open every collapsible part so that hidden content is rendered too.
    container.querySelectorAll('button[aria-expanded="false"]').forEach((b) => fireEvent.click(b));

    expect(container.querySelector("script, iframe, object, embed")).toBeNull();
    for (const element of container.querySelectorAll("*")) {
      for (const attribute of element.getAttributeNames()) {
        expect(attribute.toLowerCase().startsWith("on"), `${element.tagName} ${attribute}`).toBe(
          false,
        );
      }
      for (const name of ["href", "src", "xlink:href", "action", "formaction"]) {
        const value = (element.getAttribute(name) ?? "")
          .replace(/\s/g, "")
          .split("")
          .filter((ch) => ch.charCodeAt(0) > 0x1f)
          .join("")
          .toLowerCase();
        expect(
          value.startsWith("javascript:") || value.startsWith("data:"),
          `${name}=${value}`,
        ).toBe(false);
      }
    }
  });
});
