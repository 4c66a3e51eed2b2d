import { describe, expect, it } from "vitest";
import { safeLinkUrl } from "./safeUrl";

describe("safeLinkUrl", () => {
  it.each([
    ["https://example.com/a?b=1", "https://example.com/a?b=1"],
    ["http://127.0.0.1:3000", "http://127.0.0.1:3000/"],
    ["mailto:someone@example.com", "mailto:someone@example.com"],
    ["file:///C:/work/readme.md", "file:///C:/work/readme.md"],
    ["javascript:alert(1)", null],
    ["JaVaScRiPt:alert(1)", null],
    ["java\tscript:alert(1)", null],
    [" javascript:alert(1)", null],
    ["java\u0000script:alert(1)", null],
    ["data:text/html,<script>alert(1)</script>", null],
    ["vbscript:msgbox(1)", null],
    ["/relative/path", null],
    ["", null],
  ])("%j → %j", (raw, expected) => expect(safeLinkUrl(raw)).toBe(expected));
});
