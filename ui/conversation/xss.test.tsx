import { fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Block, Message } from "./messageModel";
import { Markdown } from "./Markdown";
import { MessageRow } from "./MessageRow";
import { useProjectStore } from "../platform/projectStore";
import { usePreferenceStore } from "../shell/preferenceStore";

const host = vi.hoisted(() => ({ invoke: vi.fn(() => Promise.resolve(null)) }));
vi.mock("../shell/host", async (original) => ({
  ...(await original<typeof import("../shell/host")>()),
  ...host,
}));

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

describe("images in agent text", () => {
  it("loads the project's own uploads and holds any other address behind a click", () => {
    const { container } = render(
      <Markdown
        text={
          "![shot](http://127.0.0.1:28990/api/projects/p1/uploads/shot.png)\n\n" +
          "![chart](https://evil.example/x.png?d=secret)\n\n" +
          "[![logo](http://127.0.0.1:8080/x.png)](https://example.com/)"
        }
      />,
    );
    const sources = () => [...container.querySelectorAll("img")].map((img) => img.src);
    expect(sources()).toEqual(["http://127.0.0.1:28990/api/projects/p1/uploads/shot.png"]);

    fireEvent.click(screen.getByRole("button", { name: "Load image from evil.example" }));
    expect(sources()).toContain("https://evil.example/x.png?d=secret");
    // Inside a link, the click loads the image and does not follow the link.
    fireEvent.click(screen.getByRole("button", { name: "Load image from 127.0.0.1:8080" }));
    expect(sources()).toContain("http://127.0.0.1:8080/x.png");
    expect(host.invoke).not.toHaveBeenCalled();
  });
});
