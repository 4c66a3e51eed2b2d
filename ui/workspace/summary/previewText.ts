// The file preview's text: the grammar chosen by extension, and whether it is highlighted at all.
import type { Root } from "hast";
import { common, createLowlight } from "lowlight";

/** Texts longer than this are shown plain: highlighting them would stall the window. */
export const HIGHLIGHT_MAX_CHARS = 100_000;

interface Grammar {
  language: string;
  label: string;
}

const g = (language: string, label: string): Grammar => ({ language, label });
const JS = g("javascript", "JavaScript");
const TS = g("typescript", "TypeScript");
const HTML = g("xml", "HTML");
const XML = g("xml", "XML");
const SHELL = g("bash", "Shell");
const CPP = g("cpp", "C++");
const MD = g("markdown", "Markdown");
const YAML = g("yaml", "YAML");
const INI = g("ini", "INI");

const GRAMMARS: Record<string, Grammar> = {
  js: JS,
  mjs: JS,
  cjs: JS,
  jsx: g("javascript", "JSX"),
  ts: TS,
  mts: TS,
  cts: TS,
  tsx: g("typescript", "TSX"),
  json: g("json", "JSON"),
  jsonc: g("json", "JSON"),
  json5: g("json", "JSON"),
  html: HTML,
  htm: HTML,
  vue: HTML,
  svelte: HTML,
  xml: XML,
  svg: XML,
  plist: XML,
  css: g("css", "CSS"),
  scss: g("scss", "SCSS"),
  less: g("less", "Less"),
  md: MD,
  markdown: MD,
  mdx: MD,
  py: g("python", "Python"),
  rb: g("ruby", "Ruby"),
  go: g("go", "Go"),
  rs: g("rust", "Rust"),
  java: g("java", "Java"),
  kt: g("kotlin", "Kotlin"),
  kts: g("kotlin", "Kotlin"),
  swift: g("swift", "Swift"),
  c: g("c", "C"),
  h: g("c", "C"),
  cc: CPP,
  cpp: CPP,
  cxx: CPP,
  hpp: CPP,
  hh: CPP,
  cs: g("csharp", "C#"),
  php: g("php", "PHP"),
  lua: g("lua", "Lua"),
  pl: g("perl", "Perl"),
  r: g("r", "R"),
  sql: g("sql", "SQL"),
  graphql: g("graphql", "GraphQL"),
  gql: g("graphql", "GraphQL"),
  sh: SHELL,
  bash: SHELL,
  zsh: SHELL,
  yml: YAML,
  yaml: YAML,
  toml: INI,
  ini: INI,
  cfg: INI,
  conf: INI,
  env: INI,
  diff: g("diff", "Diff"),
  patch: g("diff", "Diff"),
  mk: g("makefile", "Makefile"),
};

const FILE_NAMES: Record<string, Grammar> = {
  makefile: g("makefile", "Makefile"),
  dockerfile: g("bash", "Dockerfile"),
  ".env": INI,
  ".gitignore": INI,
};

/** The grammar for a file name, or null for plain text. */
export function grammarFor(filename: string): Grammar | null {
  const name = (filename.split(/[/\\]/).pop() ?? filename).toLowerCase();
  if (Object.hasOwn(FILE_NAMES, name)) return FILE_NAMES[name] as Grammar;
  const dot = name.lastIndexOf(".");
  if (dot < 0) return null;
  const ext = name.slice(dot + 1);
  return Object.hasOwn(GRAMMARS, ext) ? (GRAMMARS[ext] as Grammar) : null;
}

const lowlight = createLowlight(common);

/** The highlighted tree, or null when the text stays plain (no grammar, or too long). */
export function highlightTree(filename: string, text: string): Root | null {
  const grammar = grammarFor(filename);
  if (!grammar || text.length > HIGHLIGHT_MAX_CHARS || !lowlight.registered(grammar.language))
    return null;
  return lowlight.highlight(grammar.language, text, { prefix: "hljs-" });
}
