// Support attachments are read and Base64-encoded in a worker, so a large
// screenshot never stalls the window; files over the cap are refused first.
import { bytesToBase64 } from "./base64";

/** The platform refuses larger attachments; checking here spares the upload. */
export const ATTACHMENT_MAX_BYTES = 10 * 1024 * 1024;

export const tooLargeText = (name: string) => `${name} is larger than 10 MB.`;

interface EncodeAnswer {
  id: number;
  base64?: string;
  error?: string;
}

let worker: Worker | null = null;
let nextId = 1;
const pending = new Map<number, { resolve: (text: string) => void; reject: (e: Error) => void }>();

function encoderWorker(): Worker | null {
  if (typeof Worker === "undefined") return null;
  if (worker === null) {
    try {
      worker = new Worker(new URL("./attachmentEncoder.worker.ts", import.meta.url), {
        type: "module",
      });
    } catch {
      return null;
    }
    worker.onmessage = (event: MessageEvent<EncodeAnswer>) => {
      const job = pending.get(event.data.id);
      if (!job) return;
      pending.delete(event.data.id);
      if (typeof event.data.base64 === "string") job.resolve(event.data.base64);
      else job.reject(new Error(event.data.error ?? "Could not read the file"));
    };
    worker.onerror = () => {
      // A broken worker fails what it holds; the next file starts a new one.
      for (const job of pending.values()) job.reject(new Error("Could not read the file"));
      pending.clear();
      worker?.terminate();
      worker = null;
    };
  }
  return worker;
}

/** Plain Base64 of the file's bytes; fails for files over the cap. */
export async function encodeAttachment(file: File): Promise<string> {
  if (file.size > ATTACHMENT_MAX_BYTES) throw new Error(tooLargeText(file.name));
  const encoder = encoderWorker();
  if (encoder === null) return bytesToBase64(new Uint8Array(await file.arrayBuffer()));
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    encoder.postMessage({ id, file });
  });
}
