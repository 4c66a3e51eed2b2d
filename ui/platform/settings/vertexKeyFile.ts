// Reading a Google Cloud service-account key file before anything is sent: it must be JSON
// with the account's fields, the private key among them.

export interface VertexKeyFile {
  file: Record<string, unknown>;
  projectId: string;
  clientEmail: string;
}

export type VertexKeyFileResult = { ok: true; key: VertexKeyFile } | { ok: false; error: string };

export const NOT_JSON =
  "That file could not be read as JSON. Pick the key file you downloaded from Google Cloud.";
export const MISSING_FIELDS =
  "That JSON file is missing the service account fields. Pick the key file you downloaded when you created the service account.";
export const UNREADABLE = "That file could not be read.";

const filled = (value: unknown): value is string => typeof value === "string" && value !== "";

export function readVertexKeyFile(text: string): VertexKeyFileResult {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { ok: false, error: NOT_JSON };
  }
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) {
    return { ok: false, error: MISSING_FIELDS };
  }
  const file = parsed as Record<string, unknown>;
  if (!filled(file.project_id) || !filled(file.client_email) || !filled(file.private_key)) {
    return { ok: false, error: MISSING_FIELDS };
  }
  return { ok: true, key: { file, projectId: file.project_id, clientEmail: file.client_email } };
}
