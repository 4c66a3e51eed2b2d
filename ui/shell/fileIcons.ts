// File icons from the Seti theme: the theme's own tables decide which glyph of
// its icon font a file name gets.
import {
  fileExtensions,
  fileNames,
  iconDefinitions,
  languageIds,
} from "@codingame/monaco-vscode-theme-seti-default-extension/resources/vs-seti-icon-theme.json";
import setiFontUrl from "@codingame/monaco-vscode-theme-seti-default-extension/resources/seti.woff?url";

export { setiFontUrl };

export const DEFAULT_FILE_ICON = "_default";

// The theme maps editor languages to icons; these are the file extensions of
// the languages whose id is not itself the extension.
const LANGUAGE_EXTENSIONS: Record<string, readonly string[]> = {
  bat: ["bat", "cmd"],
  c: ["c", "i"],
  clojure: ["clj", "cljs", "cljc", "cljx", "edn"],
  coffeescript: ["coffee", "cson", "iced"],
  cpp: ["cpp", "cc", "cxx", "c++", "hpp", "hh", "hxx", "h++", "ino", "inl", "ipp", "tpp"],
  "cuda-cpp": ["cu", "cuh"],
  csharp: ["cs", "csx", "cake"],
  dockerfile: ["dockerfile", "containerfile"],
  fsharp: ["fs", "fsi", "fsx", "fsscript"],
  go: ["go"],
  groovy: ["groovy", "gvy", "nf"],
  handlebars: ["handlebars", "hbs", "hjs"],
  haskell: ["hs", "lhs"],
  haxe: ["hx"],
  html: ["html", "htm", "shtml", "xhtml", "xht", "mdoc", "jsp", "asp", "aspx", "jshtm"],
  ignore: ["gitignore", "gitignore_global", "git-blame-ignore-revs"],
  jade: ["jade", "pug"],
  javascript: ["js", "es6", "mjs", "cjs", "pac"],
  javascriptreact: ["jsx"],
  jinja: ["jinja", "jinja2", "j2"],
  json: ["json", "json5", "webmanifest", "har", "jsonld", "geojson", "topojson"],
  jsonc: ["jsonc", "eslintrc", "babelrc", "jshintrc", "jscsrc", "code-workspace"],
  julia: ["jl"],
  kotlin: ["kt", "kts"],
  latex: ["tex", "ltx", "ctx"],
  makefile: ["mak", "mk"],
  markdown: ["md", "mkd", "mdwn", "mdown", "markdown", "markdn", "mdtxt", "mdtext", "workbook"],
  "objective-c": ["m"],
  "objective-cpp": ["mm"],
  ocaml: ["ml", "mli"],
  perl: ["pl", "pm", "pod", "t", "psgi"],
  php: ["php", "php4", "php5", "phtml", "ctp"],
  powershell: ["ps1", "psm1", "psd1", "pssc", "psrc"],
  properties: [
    "properties",
    "cfg",
    "conf",
    "directory",
    "gitattributes",
    "gitconfig",
    "gitmodules",
    "editorconfig",
    "npmrc",
  ],
  python: ["py", "rpy", "pyw", "cpy", "gyp", "gypi", "pyi", "ipy", "pyt"],
  r: ["r", "rhistory", "rprofile", "rt"],
  razor: ["cshtml", "razor"],
  ruby: ["rb", "rbx", "rjs", "gemspec", "rake", "ru", "erb", "podspec", "rbi"],
  rust: ["rs"],
  shellscript: [
    "sh",
    "bash",
    "bashrc",
    "bash_aliases",
    "bash_profile",
    "bash_login",
    "ebuild",
    "profile",
    "bash_logout",
    "xprofile",
    "zsh",
    "zshrc",
    "zprofile",
    "zlogin",
    "zlogout",
    "zshenv",
    "ksh",
  ],
  sql: ["sql", "dsql"],
  stylus: ["styl"],
  terraform: ["tf", "tfvars"],
  typescript: ["ts", "cts", "mts"],
  typescriptreact: ["tsx"],
  xml: [
    "xml",
    "xsd",
    "ascx",
    "atom",
    "axml",
    "bpmn",
    "cpt",
    "csl",
    "csproj",
    "dtd",
    "ent",
    "fxml",
    "iml",
    "isml",
    "jmx",
    "launch",
    "menu",
    "mxml",
    "nuspec",
    "opml",
    "owl",
    "proj",
    "props",
    "pt",
    "publishsettings",
    "pubxml",
    "rdf",
    "rng",
    "rss",
    "shproj",
    "storyboard",
    "targets",
    "tld",
    "tmx",
    "vbproj",
    "vcxproj",
    "wsdl",
    "wxi",
    "wxl",
    "wxs",
    "xaml",
    "xbl",
    "xib",
    "xlf",
    "xliff",
    "xpdl",
    "xul",
    "xoml",
  ],
  yaml: ["yml", "yaml", "eyaml", "eyml", "cff"],
};

function buildExtensionTable(): Map<string, string> {
  const table = new Map<string, string>();
  for (const [language, icon] of Object.entries(languageIds)) {
    for (const extension of LANGUAGE_EXTENSIONS[language] ?? [language]) table.set(extension, icon);
  }
  // The theme's own extension entries are more specific than a language's.
  for (const [extension, icon] of Object.entries(fileExtensions)) {
    table.set(extension.toLowerCase(), icon);
  }
  return table;
}

const extensionTable = buildExtensionTable();
const fileNameTable = new Map(
  Object.entries(fileNames).map(([name, icon]) => [name.toLowerCase(), icon] as const),
);

/** The icon id for a file name or path (either separator). */
export function fileIconFor(nameOrPath: string): string {
  const name = (nameOrPath.split(/[/\\]/).pop() ?? "").toLowerCase();
  const byName = fileNameTable.get(name);
  if (byName !== undefined) return byName;
  for (let dot = name.indexOf("."); dot >= 0; dot = name.indexOf(".", dot + 1)) {
    const icon = extensionTable.get(name.slice(dot + 1));
    if (icon !== undefined) return icon;
  }
  return DEFAULT_FILE_ICON;
}

export interface FileIconGlyph {
  character: string;
  color: string;
}

const definitions = iconDefinitions as Record<
  string,
  { fontCharacter?: string; fontColor?: string }
>;

/** The glyph and colour of an icon id, falling back to the default icon, then to nothing. */
export function fileIconGlyph(iconId: string): FileIconGlyph {
  const definition = Object.hasOwn(definitions, iconId)
    ? definitions[iconId]
    : definitions[DEFAULT_FILE_ICON];
  const code = definition?.fontCharacter?.replace(/^\\/, "");
  const character = code ? String.fromCodePoint(Number.parseInt(code, 16)) : "";
  if (!definition || !character) return { character: "", color: "#cccccc" };
  return { character, color: definition.fontColor ?? "#cccccc" };
}
