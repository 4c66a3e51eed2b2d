import { describe, expect, it } from "vitest";
import { loadsByItself, safeLinkUrl } from "./safeUrl";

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

describe("loadsByItself", () => {
  const engine = "http://127.0.0.1:28990";
  it.each([
    ["the project's upload", `${engine}/api/projects/p1/uploads/shot.png`, true],
    ["an upload with an encoded name", `${engine}/api/projects/p1/uploads/my%20shot.png`, true],
    ["an upload as the UI builds it", `${engine}/api/projects/p%201/uploads/a.png`, "p 1"],
    ["any https address", "https://evil.example/x.png?d=secret", false],
    ["another loopback port", "http://127.0.0.1:8080/x.png", false],
    ["localhost by name", "http://localhost:28990/api/projects/p1/uploads/a.png", false],
    ["https to the Engine's port", "https://127.0.0.1:28990/api/projects/p1/uploads/a.png", false],
    ["another project's upload", `${engine}/api/projects/p2/uploads/a.png`, false],
    ["the project's secrets", `${engine}/api/projects/p1/secrets`, false],
    ["the wiki", `${engine}/noki?embed=1`, false],
    ["an upload with a query", `${engine}/api/projects/p1/uploads/a.png?d=secret`, false],
    ["a climb out of uploads", `${engine}/api/projects/p1/uploads/../secrets`, false],
    ["an encoded climb", `${engine}/api/projects/p1/uploads/%2e%2e/config`, false],
    ["an encoded slash", `${engine}/api/projects/p1/uploads/a%2Fb.png`, false],
    ["a deeper path", `${engine}/api/projects/p1/uploads/a/b.png`, false],
    ["user info", "http://x@127.0.0.1:28990/api/projects/p1/uploads/a.png", false],
    ["a data address", "data:image/png;base64,iVBORw0KGgo=", false],
    ["a script address", "javascript:alert(1)", false],
    ["a relative path", "/api/projects/p1/uploads/a.png", false],
  ])("%s", (_name, url, expected) => {
    const project = typeof expected === "string" ? expected : "p1";
    expect(loadsByItself(url, project)).toBe(expected !== false);
  });

  it("loads nothing by itself without a project", () => {
    expect(loadsByItself(`${engine}/api/projects/p1/uploads/a.png`, null)).toBe(false);
  });
});
