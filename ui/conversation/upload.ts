// Hands a file to the Engine, which keeps it in the project and answers with
// the record the chat message carries.
import { ENGINE_HTTP_BASE } from "../platform/request";

export interface UploadedFile {
  filename: string;
  path: string;
  media_type: string;
}

export async function uploadFile(
  projectId: string,
  file: Blob,
  name: string,
): Promise<UploadedFile> {
  const form = new FormData();
  form.append("file", file, name);
  const response = await fetch(
    `${ENGINE_HTTP_BASE}/api/projects/${encodeURIComponent(projectId)}/upload`,
    { method: "POST", body: form },
  );
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  if (!response.ok) {
    const detail =
      body !== null && typeof body === "object" ? (body as Record<string, unknown>).detail : null;
    throw new Error(
      typeof detail === "string" && detail !== "" ? detail : `Upload failed: ${response.status}`,
    );
  }
  const record = (body ?? {}) as Record<string, unknown>;
  return {
    filename: typeof record.filename === "string" ? record.filename : name,
    path: typeof record.path === "string" ? record.path : "",
    media_type: typeof record.media_type === "string" ? record.media_type : file.type,
  };
}
