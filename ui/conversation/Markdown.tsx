// Agent Markdown. Agent text is untrusted: raw HTML is never rendered, link
// addresses are limited to safe schemes and links open in the system browser.
import {
  Children,
  cloneElement,
  isValidElement,
  memo,
  useMemo,
  useState,
  type ReactElement,
  type ReactNode,
} from "react";
import ReactMarkdown, { type Components, type Options } from "react-markdown";
import remarkGfm from "remark-gfm";
import remarkBreaks from "remark-breaks";
import rehypeHighlight from "rehype-highlight";
import type { Element, ElementContent } from "hast";
import { toJsxRuntime } from "hast-util-to-jsx-runtime";
import { Fragment, jsx, jsxs } from "react/jsx-runtime";
import { invoke } from "../shell/host";
import { useProjectStore } from "../platform/projectStore";
import {
  CODE_CHUNK_TAG,
  codeLanguage,
  hastText,
  rehypeChunkedHighlight,
  rehypeFadeWords,
  rehypeTagPills,
  remarkHtmlAsText,
} from "./markdownPlugins";
import {
  baseNameOf,
  fenceMediaPaths,
  isAudioPath,
  isLinuxHost,
  mediaRowHeight,
  splitPaths,
  uploadUrl,
} from "./paths";
import { loadsByItself, safeLinkUrl } from "./safeUrl";
import { runTerminalText } from "./terminalRun";
import { usePreviewStore } from "./previewStore";

export function openLink(url: string) {
  const safe = safeLinkUrl(url);
  if (safe) void invoke("open_in_browser", { url: safe }).catch(() => undefined);
}

export function openPath(path: string) {
  void invoke("open_path", { path }).catch(() => undefined);
}

function PathText({ text }: { text: string }) {
  const pieces = splitPaths(text, isLinuxHost());
  if (pieces.length === 1 && !pieces[0]?.path) return <>{text}</>;
  return (
    <>
      {pieces.map((piece, i) =>
        piece.path ? (
          <button
            key={i}
            type="button"
            className="md-path"
            title={`Open ${piece.text}`}
            onClick={() => openPath(piece.text)}
          >
            {piece.text}
          </button>
        ) : (
          piece.text
        ),
      )}
    </>
  );
}

function withPaths(children: ReactNode): ReactNode {
  return Children.map(children, (child) =>
    typeof child === "string" ? <PathText text={child} /> : child,
  );
}

function TerminalFence({ text }: { text: string }) {
  const run = () => {
    if (text.trim() === "") return;
    runTerminalText(text);
  };
  return (
    <div className="md-terminal">
      <div className="md-terminal-head">
        <span>Terminal</span>
        <button type="button" className="md-terminal-run" onClick={run}>
          RUN
        </button>
      </div>
      <pre>
        <code>{text}</code>
      </pre>
    </div>
  );
}

function MediaFence({
  text,
  kind,
  fallback,
}: {
  text: string;
  kind: "image" | "video";
  fallback: ReactNode;
}) {
  const projectId = useProjectStore((s) => s.selectedProjectId);
  const openPreview = usePreviewStore((s) => s.open);
  const [failed, setFailed] = useState<Record<string, true>>({});
  const paths = fenceMediaPaths(text, kind);
  if (!projectId || paths.length === 0) return <>{fallback}</>;
  const height = mediaRowHeight(paths.length);
  if (kind === "image") {
    const shown = paths.filter((p) => !failed[p]);
    if (shown.length === 0) return <>{fallback}</>;
    return (
      <div className="md-media-rows">
        {shown.map((p) => {
          const url = uploadUrl(projectId, p);
          return (
            <button
              key={p}
              type="button"
              className="md-media-tile"
              style={{ height }}
              onClick={() => openPreview({ filename: baseNameOf(p), url, kind: "image" })}
              aria-label={`Preview ${baseNameOf(p)}`}
            >
              <img
                src={url}
                alt={baseNameOf(p)}
                style={{ height }}
                onError={() => setFailed((f) => ({ ...f, [p]: true }))}
              />
            </button>
          );
        })}
      </div>
    );
  }
  return (
    <div className="md-media-rows">
      {paths.map((p) => {
        const url = uploadUrl(projectId, p);
        const audio = isAudioPath(p);
        if (failed[p]) {
          return (
            <div key={p} className="md-media-missing" style={{ height }}>
              {audio ? "Audio not found" : "Video not found"}
            </div>
          );
        }
        return (
          <div key={p} className="md-media-tile" style={{ height }}>
            {audio ? (
              <audio controls src={url} onError={() => setFailed((f) => ({ ...f, [p]: true }))} />
            ) : (
              <video
                controls
                src={url}
                style={{ height }}
                onError={() => setFailed((f) => ({ ...f, [p]: true }))}
              />
            )}
          </div>
        );
      })}
    </div>
  );
}

/** Images from elsewhere than the project's own files wait for a click that names the host. */
function MarkdownImage({ src, alt }: { src: string; alt: string }) {
  const projectId = useProjectStore((s) => s.selectedProjectId);
  const [allowed, setAllowed] = useState(false);
  if (allowed || loadsByItself(src, projectId)) {
    return <img src={src} alt={alt} className="md-img" />;
  }
  return (
    <span className="md-img-blocked">
      <button
        type="button"
        title={src}
        onClick={(event) => {
          // The image may sit inside a link: this click only loads it.
          event.preventDefault();
          event.stopPropagation();
          setAllowed(true);
        }}
      >
        {`Load image from ${new URL(src).host}`}
      </button>
      {alt !== "" && <span className="md-img-blocked-alt">{alt}</span>}
    </span>
  );
}

function codeChunkOf(node: Element | undefined): ElementContent[] {
  return node?.data?.codeChunk ?? [];
}

/** A finished chunk of a streaming code block: converted once, then kept as it is. */
const CodeChunk = memo(
  function CodeChunk({ node }: { node?: Element }) {
    return toJsxRuntime({ type: "root", children: codeChunkOf(node) }, { Fragment, jsx, jsxs });
  },
  (before, after) => codeChunkOf(before.node) === codeChunkOf(after.node),
);

const components: Components = {
  a({ href, children }) {
    const safe = safeLinkUrl(href);
    if (!safe) return <span className="md-link-blocked">{children}</span>;
    return (
      <a
        href={safe}
        title={safe}
        rel="noreferrer noopener"
        onClick={(event) => {
          event.preventDefault();
          openLink(safe);
        }}
      >
        {children}
      </a>
    );
  },
  img({ src, alt }) {
    const safe = typeof src === "string" ? safeLinkUrl(src) : null;
    if (!safe || !/^https?:/.test(safe)) return <span>{alt}</span>;
    return <MarkdownImage src={safe} alt={alt ?? ""} />;
  },
  pre({ node, children }) {
    const element = node as Element | undefined;
    const lang = codeLanguage(element);
    const text = hastText(element).replace(/\n$/, "");
    const plain = <pre>{children}</pre>;
    if (lang === "terminal") return <TerminalFence text={text} />;
    if (lang === "image" || lang === "video")
      return <MediaFence text={text} kind={lang} fallback={plain} />;
    return plain;
  },
  code({ node, className, children }) {
    const element = node as Element | undefined;
    const text = hastText(element);
    const inline = !className && !text.includes("\n");
    if (inline && typeof children === "string") {
      return (
        <code>
          <PathText text={children} />
        </code>
      );
    }
    return <code className={className}>{children}</code>;
  },
  p({ children }) {
    return <p>{withPaths(children)}</p>;
  },
  li({ node, className, children }) {
    if (!className?.includes("task-list-item")) return <li className={className}>{children}</li>;
    // A task's check box is named by the task, so it is not read out as a bare "check box".
    const name = taskText(node as Element | undefined);
    return (
      <li className={className}>
        {Children.map(children, (child) =>
          isValidElement(child) && child.type === "input"
            ? cloneElement(child as ReactElement<{ "aria-label"?: string }>, {
                "aria-label": name,
              })
            : child,
        )}
      </li>
    );
  },
};

/** The text of a list item itself, without the lists nested in it. */
function taskText(item: Element | undefined): string {
  const own = (item?.children ?? []).filter(
    (child) => !(child.type === "element" && (child.tagName === "ul" || child.tagName === "ol")),
  );
  return own
    .map((child) => hastText(child))
    .join("")
    .replace(/\s+/g, " ")
    .trim();
}
// The code chunk placeholder is this program's own tag, outside the map of HTML elements.
const tailComponents = { ...components, [CODE_CHUNK_TAG]: CodeChunk } as Components;

// Text to read, not to act on (the agents' previews): links are styled text, paths and
// commands are plain, and nothing runs or opens from a click.
const inertComponents: Components = {
  a({ children }) {
    return <span className="md-link">{children}</span>;
  },
  img({ alt }) {
    return <span>{alt}</span>;
  },
  pre({ children }) {
    return <pre>{children}</pre>;
  },
};
const inertTailComponents = { ...inertComponents, [CODE_CHUNK_TAG]: CodeChunk } as Components;

type Look = "chat" | "inert";
const COMPONENTS: Record<Look, { whole: Components; tail: Components }> = {
  chat: { whole: components, tail: tailComponents },
  inert: { whole: inertComponents, tail: inertTailComponents },
};

const remarkPlugins = [remarkGfm, remarkHtmlAsText, remarkBreaks];
// The highlighter registers every grammar when its plugin is attached, and each render
// attaches its plugins anew: one attached instance serves every render.
const highlight = rehypeHighlight({ detect: false });
const rehypeHighlightShared = () => highlight;
const rehypePlugins = [rehypeHighlightShared];
const fadePlugins = [rehypeChunkedHighlight, rehypeFadeWords];

function urlTransform(url: string): string {
  // Addresses that fail the scheme check are emptied before they reach the DOM.
  return safeLinkUrl(url) ?? "";
}

/**
 * The Markdown as elements. The pipeline runs here, not when React renders, so that a cached
 * result mounts again without parsing again.
 */
function renderMarkdown(
  text: string,
  fade: boolean,
  look: Look = "chat",
  plugins: Options["rehypePlugins"] = fade ? fadePlugins : rehypePlugins,
): ReactElement {
  const set = COMPONENTS[look];
  return (
    <div className="md">
      {ReactMarkdown({
        remarkPlugins,
        rehypePlugins: plugins,
        components: fade ? set.tail : set.whole,
        skipHtml: true,
        urlTransform,
        children: text,
      })}
    </div>
  );
}

const inlinePlugins = [remarkGfm, remarkHtmlAsText];

/**
 * Agent Markdown inside a line of another view (a step's title or brief): the same rules for
 * addresses, images and HTML as the chat, without paragraphs, and links drawn as text with
 * `linkClass`, since the line itself takes the clicks.
 */
export function InlineMarkdown({ text, linkClass }: { text: string; linkClass: string }) {
  return ReactMarkdown({
    remarkPlugins: inlinePlugins,
    components: {
      p: ({ children }) => <>{children}</>,
      a: ({ children }) => <span className={linkClass}>{children}</span>,
      img: components.img,
    },
    skipHtml: true,
    urlTransform,
    children: text,
  });
}

const CACHE_LIMIT = 400;
const cache = new Map<string, ReactElement>();

/** The rendered element for a finished Markdown part, kept by its text. */
export function cachedMarkdown(text: string, look: Look = "chat"): ReactElement {
  const key = look === "chat" ? text : `${look}\u0000${text}`;
  const hit = cache.get(key);
  if (hit) {
    cache.delete(key);
    cache.set(key, hit);
    return hit;
  }
  const element = renderMarkdown(text, false, look);
  cache.set(key, element);
  if (cache.size > CACHE_LIMIT) {
    const oldest = cache.keys().next().value;
    if (oldest !== undefined) cache.delete(oldest);
  }
  return element;
}

export const Markdown = memo(function Markdown({ text }: { text: string }) {
  return cachedMarkdown(text);
});

/** The streaming tail: parsed on each render tick, words fading in. */
export function FadingMarkdown({ text }: { text: string }) {
  return renderMarkdown(text, true);
}

/** Markdown to read only: links as styled text, no clickable paths, no RUN. */
export const InertMarkdown = memo(function InertMarkdown({ text }: { text: string }) {
  return cachedMarkdown(text, "inert");
});

export function FadingInertMarkdown({ text }: { text: string }) {
  return renderMarkdown(text, true, "inert");
}

/** Finished Markdown whose "⟦name⟧" marks are drawn as tag pills, coloured by `styleOf`. */
export function TaggedMarkdown({
  text,
  styleOf,
}: {
  text: string;
  styleOf: (name: string) => string | undefined;
}) {
  return useMemo(
    () => renderMarkdown(text, false, "chat", [rehypeHighlightShared, rehypeTagPills(styleOf)]),
    [text, styleOf],
  );
}
