// Syntax highlighting of the code the developer agent writes.
import { Fragment, type ReactNode } from "react";
import { jsx, jsxs } from "react/jsx-runtime";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import { common, createLowlight } from "lowlight";

const lowlight = createLowlight(common);

// Extension to grammar; others fall back to the default grammar.
const GRAMMARS = new Map([
  ["ts", "typescript"],
  ["tsx", "typescript"],
  ["js", "javascript"],
  ["jsx", "javascript"],
  ["mjs", "javascript"],
  ["json", "json"],
  ["css", "css"],
  ["html", "xml"],
  ["xml", "xml"],
  ["md", "markdown"],
  ["py", "python"],
  ["yaml", "yaml"],
  ["yml", "yaml"],
  ["sh", "bash"],
  ["sql", "sql"],
]);
const DEFAULT_GRAMMAR = "typescript";

export function grammarFor(path: string): string {
  const dot = path.lastIndexOf(".");
  const ext = dot < 0 ? "" : path.slice(dot + 1).toLowerCase();
  return GRAMMARS.get(ext) ?? DEFAULT_GRAMMAR;
}

export function highlightCode(text: string, path: string): ReactNode {
  const tree = lowlight.highlight(grammarFor(path), text, { prefix: "hljs-" });
  return toJsxRuntime(tree, { Fragment, jsx, jsxs });
}
