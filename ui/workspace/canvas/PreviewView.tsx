// The Preview: the design file the Engine serves, in a frame with an opaque origin, the
// jump flash, and the ink layer over it.
import { useEffect, useRef, useState } from "react";
import { useDesignerConversationStore } from "../../conversation/designerConversationStore";
import { ENGINE_HTTP_BASE } from "../../platform/request";
import { useCanvasStore, type DesignFile } from "../canvasStore";
import { prettyName } from "./canvasLogic";
import { InkLayer } from "./InkLayer";
import { compositeCapture, createPreviewBridge, type PreviewBridge } from "./previewBridge";

export const JUMP_FLASH_MS = 2000;

function projectBase(projectId: string): string {
  return `${ENGINE_HTTP_BASE}/api/projects/${encodeURIComponent(projectId)}`;
}

/** Reads the design file list; a failed read keeps the list that is shown. */
async function loadDesignFiles(projectId: string): Promise<void> {
  let body: unknown;
  try {
    const response = await fetch(`${projectBase(projectId)}/design-files`, { cache: "no-store" });
    if (!response.ok) throw new Error(`status ${response.status}`);
    body = await response.json();
  } catch (error) {
    console.warn("[canvas] design files not read:", error);
    return;
  }
  const record = (body ?? {}) as Record<string, unknown>;
  const files: DesignFile[] = Array.isArray(record.files)
    ? record.files.flatMap((f: unknown) => {
        const entry = f as Record<string, unknown> | null;
        return entry && typeof entry.name === "string"
          ? [{ name: entry.name, modifiedAt: entry.modified_at }]
          : [];
      })
    : [];
  const latest = typeof record.latest === "string" ? record.latest : null;
  useCanvasStore.getState().setDesignFiles(files, latest);
}

function JumpFlash() {
  const nonce = useCanvasStore((s) => s.autoJumpNonce);
  const selected = useCanvasStore((s) => s.selectedFile);
  const [shown, setShown] = useState<{ nonce: number; text: string } | null>(null);
  const mountedNonce = useRef(nonce);
  useEffect(() => {
    if (nonce === mountedNonce.current || selected === null) return;
    setShown({ nonce, text: `Showing: ${prettyName(selected)}` });
    const timer = setTimeout(() => setShown(null), JUMP_FLASH_MS);
    return () => clearTimeout(timer);
    // shows once per jump
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [nonce]);
  if (!shown) return null;
  return (
    <div key={shown.nonce} className="design-jump-flash" role="status">
      {shown.text}
    </div>
  );
}

export function PreviewView({ projectId }: { projectId: string }) {
  const files = useCanvasStore((s) => s.designFiles);
  const selected = useCanvasStore((s) => s.selectedFile);
  const filesNonce = useCanvasStore((s) => s.designFilesNonce);
  const linkedTags = useCanvasStore((s) => s.linkedTags);
  const boost = useCanvasStore((s) => s.boostNonce);
  const [reload, setReload] = useState(0);
  const frameRef = useRef<HTMLIFrameElement>(null);
  const bridgeRef = useRef<PreviewBridge | null>(null);
  const pointerOver = useRef(false);

  useEffect(() => {
    void loadDesignFiles(projectId);
  }, [projectId, filesNonce]);

  // Each finished designer answer re-reads the list and reloads the page.
  useEffect(
    () =>
      useDesignerConversationStore.subscribe((state, previous) => {
        if (state.streamingMessageId === null && previous.streamingMessageId !== null) {
          setReload((n) => n + 1);
          void loadDesignFiles(projectId);
        }
      }),
    [projectId],
  );

  useEffect(() => {
    const bridge = createPreviewBridge(() => frameRef.current?.contentWindow ?? null, {
      shown: () => useCanvasStore.getState().isOpen && useCanvasStore.getState().view === "preview",
      pointerOverFrame: () => pointerOver.current,
    });
    bridgeRef.current = bridge;
    window.addEventListener("message", bridge.onMessage);
    return () => {
      window.removeEventListener("message", bridge.onMessage);
      bridge.dispose();
      bridgeRef.current = null;
    };
  }, []);

  const showing = files.length > 0 && selected !== null;

  // A new frame is a new page: scrolled to its top, its bridge not ready until it says so.
  useEffect(() => {
    pointerOver.current = false;
    bridgeRef.current?.pageReplaced();
    const { inkScroll, setInkScroll } = useCanvasStore.getState();
    if (inkScroll.x !== 0 || inkScroll.y !== 0) setInkScroll({ x: 0, y: 0 });
  }, [selected, reload]);

  // The drawing is captured from the page the user drew on, only while it is the one shown.
  // Followed through the store rather than a selector: the view need not draw again for it.
  useEffect(() => {
    if (!showing) return;
    const capture = async () => {
      const page = (await bridgeRef.current?.capturePage()) ?? null;
      if (page === null) return null;
      try {
        return await compositeCapture(page, useCanvasStore.getState().inkStrokes);
      } catch (error) {
        console.error("[ink] capture failed:", error);
        return null;
      }
    };
    const follow = () => {
      const canvas = useCanvasStore.getState();
      const offered = canvas.isOpen && canvas.view === "preview" ? capture : null;
      if (canvas.captureInkComposite !== offered) canvas.setCaptureInkComposite(offered);
    };
    follow();
    const stop = useCanvasStore.subscribe(follow);
    return () => {
      stop();
      useCanvasStore.getState().setCaptureInkComposite(null);
    };
  }, [showing]);

  // Unlinked tags lose their highlight.
  const previousTags = useRef(linkedTags);
  useEffect(() => {
    const before = previousTags.current;
    previousTags.current = linkedTags;
    const gone = before.filter((t) => !linkedTags.some((n) => n.name === t.name));
    if (gone.length === 0) return;
    const bridge = bridgeRef.current;
    if (!bridge) return;
    if (linkedTags.length === 0) bridge.post({ type: "norb-glow-clear" });
    else for (const t of gone) bridge.post({ type: "norb-glow-remove", name: t.name });
  }, [linkedTags]);

  useEffect(() => {
    if (boost) bridgeRef.current?.post({ type: "norb-glow-boost", name: boost.name });
  }, [boost]);

  if (!showing) {
    return <div className="design-empty">Nothing on the canvas yet.</div>;
  }
  const src = `${projectBase(projectId)}/design-preview?file=${encodeURIComponent(selected)}&t=${reload}`;
  return (
    <div className="design-preview">
      <iframe
        key={`${selected}|${reload}`}
        ref={frameRef}
        className="design-frame"
        title="Design preview"
        src={src}
        sandbox="allow-scripts"
        referrerPolicy="no-referrer"
        onMouseEnter={() => (pointerOver.current = true)}
        onMouseLeave={() => (pointerOver.current = false)}
      />
      <InkLayer />
      <JumpFlash />
    </div>
  );
}
