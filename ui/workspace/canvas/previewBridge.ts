// The app's side of the preview page's message bridge. Everything the page posts is
// untrusted: it is taken only from the preview's own window and only in checked form.
import { invoke } from "../../shell/host";
import { useCanvasStore } from "../canvasStore";
import { checkPageMessage, drawStroke, type InkStroke } from "./canvasLogic";
import { useDesignerComposerStore } from "./designerComposerStore";

export const CAPTURE_TIMEOUT_MS = 8000;
/** The page may ask for the native menu at most this often. */
export const NATIVE_MENU_GAP_MS = 400;

export interface PreviewBridge {
  /** Handles one window message; ignores anything not from `frame`. */
  onMessage: (event: MessageEvent) => void;
  post: (message: Record<string, unknown>) => void;
  /**
   * The page as a PNG data URL, or null (logged) after a failure or the time-out. A page whose
   * bridge has not said it is ready yet is asked once it is, within the same time.
   */
  capturePage: () => Promise<string | null>;
  /** A new page is loading in the frame: its bridge is not ready until it says so. */
  pageReplaced: () => void;
  dispose: () => void;
}

export interface PreviewBridgeChecks {
  /** The user can see the preview (the canvas is open on it). */
  shown: () => boolean;
  /** The pointer is over the preview frame, where a right click on the page happens. */
  pointerOverFrame: () => boolean;
}

export function createPreviewBridge(
  frame: () => Window | null,
  checks: PreviewBridgeChecks,
): PreviewBridge {
  let pendingCapture: ((url: string | null, error?: string) => void) | null = null;
  let ready = false;
  let onReady: (() => void) | null = null;
  let lastMenuAt = -Infinity;
  const post = (message: Record<string, unknown>) => {
    // The page has an opaque origin, which no target origin can name.
    frame()?.postMessage(message, "*");
  };
  const glowAdd = (name: string) => {
    const tag = useCanvasStore.getState().linkedTags.find((t) => t.name === name);
    if (tag) {
      post({
        type: "norb-glow-add",
        name: tag.name,
        norbId: tag.norbId,
        selector: tag.selector,
        pair: tag.pair,
      });
    }
  };

  return {
    post,
    onMessage: (event) => {
      const source = frame();
      if (source === null || event.source !== source) return;
      const message = checkPageMessage(event.data);
      if (message === null) return;
      const canvas = useCanvasStore.getState();
      switch (message.type) {
        case "norb-bridge-ready": {
          ready = true;
          for (const tag of canvas.linkedTags) glowAdd(tag.name);
          const waiting = onReady;
          onReady = null;
          waiting?.();
          return;
        }
        case "norb-scroll":
          canvas.setInkScroll({ x: message.x, y: message.y });
          return;
        case "norb-link-request": {
          // Picking while a send waits would put a pill into the emptied composer; a preview
          // nobody sees cannot have been picked from.
          if (useDesignerComposerStore.getState().sending || !checks.shown()) return;
          const result = canvas.requestLink(message.tag);
          if (result === "duplicate") post({ type: "norb-glow-flash", name: message.tag.name });
          else glowAdd(message.tag.name);
          return;
        }
        case "norb-native-menu": {
          const now = performance.now();
          const asked = checks.shown() && checks.pointerOverFrame() && document.hasFocus();
          if (!asked || now - lastMenuAt < NATIVE_MENU_GAP_MS) return;
          lastMenuAt = now;
          void invoke("native_context_menu", {}).catch(() => undefined);
          return;
        }
        case "norb-capture-result": {
          const settle = pendingCapture;
          if (settle === null) return;
          pendingCapture = null;
          if (message.ok && message.dataUrl) settle(message.dataUrl);
          else settle(null, message.error || "bridge returned no image");
          return;
        }
      }
    },
    capturePage: () =>
      new Promise((resolve) => {
        pendingCapture?.(null, "replaced by a newer capture");
        const timer = setTimeout(() => {
          if (pendingCapture !== settle) return;
          pendingCapture = null;
          console.error("[ink] capture failed:", "timed out");
          resolve(null);
        }, CAPTURE_TIMEOUT_MS);
        const settle = (url: string | null, error?: string) => {
          clearTimeout(timer);
          if (url === null) console.error("[ink] capture failed:", error);
          resolve(url);
        };
        pendingCapture = settle;
        if (ready) post({ type: "norb-capture" });
        else onReady = () => post({ type: "norb-capture" });
      }),
    pageReplaced: () => {
      ready = false;
      // A capture asked of the old page is asked of the new one once it is ready.
      if (pendingCapture !== null) onReady = () => post({ type: "norb-capture" });
    },
    dispose: () => {
      onReady = null;
      pendingCapture?.(null, "preview closed");
      pendingCapture = null;
    },
  };
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("capture is not an image"));
    image.src = url;
  });
}

/** The page image with every ink stroke drawn at its page coordinates, as a PNG. */
export async function compositeCapture(
  pageUrl: string,
  strokes: readonly InkStroke[],
): Promise<Blob | null> {
  const image = await loadImage(pageUrl);
  const canvas = document.createElement("canvas");
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  ctx.drawImage(image, 0, 0);
  for (const stroke of strokes) drawStroke(ctx, stroke);
  return new Promise((resolve) => canvas.toBlob((blob) => resolve(blob), "image/png"));
}
