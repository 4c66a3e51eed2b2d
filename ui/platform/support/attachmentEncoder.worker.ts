// Encodes one file as Base64 away from the page's event loop.
import { bytesToBase64 } from "./base64";

interface EncodeRequest {
  id: number;
  file: Blob;
}

self.onmessage = async (event: MessageEvent<EncodeRequest>) => {
  const { id, file } = event.data;
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    self.postMessage({ id, base64: bytesToBase64(bytes) });
  } catch (error) {
    self.postMessage({ id, error: String(error) });
  }
};
