// The operation groups: the platform account, support and crash reports, and
// the Engine's loopback API (plus the one platform call for deployments).
import { PLATFORM_BASE_URL } from "./config";
import { ENGINE_HTTP_BASE, engineRequest, platformRequest } from "./request";
import { getStoredToken } from "./tokenStorage";
import type { UserRecord } from "./user";

export interface ProjectRecord {
  id: string;
  name: string;
  description?: string;
  path?: string;
  icon?: string | null;
  [key: string]: unknown;
}

export interface DeleteConfirmAnswer {
  deleted?: boolean;
  step?: string;
  masked_email?: string;
}

export type ProfileFields = Partial<
  Pick<UserRecord, "username" | "full_name" | "norb_calling" | "work_description">
>;

export type ProjectFields = Partial<Pick<ProjectRecord, "name" | "description" | "icon">>;

type Json = Record<string, unknown>;

const enc = encodeURIComponent;

function jsonBody(method: string, body?: unknown): { method: string; body?: string } {
  return body === undefined ? { method } : { method, body: JSON.stringify(body) };
}

export const accountApi = {
  updateProfile: (fields: ProfileFields) =>
    platformRequest("/account/profile", jsonBody("PUT", fields)),
  checkUsernameAvailable: (name: string) =>
    platformRequest<{ available: boolean }>(`/account/username-available/${enc(name)}`),
  updateEmail: (email: string, password: string) =>
    platformRequest("/account/email", jsonBody("PUT", { email, password })),
  updatePassword: (current: string, next: string) =>
    platformRequest(
      "/account/password",
      jsonBody("PUT", { current_password: current, new_password: next }),
    ),
  listSessions: () => platformRequest<{ sessions: Json[] }>("/auth/sessions"),
  revokeSession: (id: string) => platformRequest(`/auth/sessions/${id}`, { method: "DELETE" }),
  revokeOtherSessions: () => platformRequest("/auth/sessions", { method: "DELETE" }),
  revokeAllSessions: () => platformRequest("/auth/sessions/all", { method: "DELETE" }),
  deleteAccount: (password: string) =>
    platformRequest("/account/account", jsonBody("DELETE", { password })),
  getUsage: () => platformRequest<Json>("/account/usage"),
  getCaptureConsent: () =>
    platformRequest<{ capture_consent: boolean; retain_after_deletion: boolean }>(
      "/account/capture-consent",
    ),
  updateCaptureConsent: (
    change: { capture_consent: boolean } | { retain_after_deletion: boolean },
  ) =>
    platformRequest<{ capture_consent: boolean; retain_after_deletion: boolean }>(
      "/account/capture-consent",
      jsonBody("PUT", change),
    ),
  uploadAvatar: (dataUrl: string, contentType: string) =>
    platformRequest<{ user: UserRecord }>(
      "/account/avatar",
      jsonBody("PUT", { image_base64: dataUrl, content_type: contentType }),
    ),
  deleteAvatar: () =>
    platformRequest<{ user: UserRecord }>("/account/avatar", { method: "DELETE" }),
};

export const supportApi = {
  createChat: (type: "support" | "bug", label: string) =>
    platformRequest<{ chat: Json }>("/support/chats", jsonBody("POST", { type, label })),
  listChats: () => platformRequest<{ chats: Json[] }>("/support/chats"),
  getMessages: (chatId: string, since?: string) =>
    platformRequest<{ messages: Json[] }>(
      `/support/chats/${chatId}/messages${since ? `?since=${enc(since)}` : ""}`,
    ),
  sendMessage: (chatId: string, text: string | undefined, attachmentIds: string[] = []) =>
    platformRequest<{ message: Json }>(
      `/support/chats/${chatId}/messages`,
      jsonBody("POST", { ...(text ? { text } : {}), attachment_ids: attachmentIds }),
    ),
  markRead: (chatId: string) =>
    platformRequest(`/support/chats/${chatId}/read`, { method: "POST" }),
  endResponse: (chatId: string, accepted: boolean) =>
    platformRequest<{ chat: Json }>(
      `/support/chats/${chatId}/end-response`,
      jsonBody("POST", { accepted }),
    ),
  setTyping: (chatId: string, typing: boolean) =>
    platformRequest(`/support/chats/${chatId}/typing`, jsonBody("POST", { typing })),
  uploadAttachment: (name: string, contentType: string, dataBase64: string) =>
    platformRequest<{ attachment: Json }>(
      "/support/attachments",
      jsonBody("POST", { name, content_type: contentType, data_base64: dataBase64 }),
    ),
  attachmentUrl: (id: string) =>
    `${PLATFORM_BASE_URL}/support/attachments/${id}?token=${enc(getStoredToken() ?? "")}`,
  postCrashReport: (bundle: unknown) => platformRequest("/crash-reports", jsonBody("POST", bundle)),
};

async function uploadFile(id: string, file: Blob): Promise<Json> {
  const form = new FormData();
  form.append("file", file);
  const response = await fetch(`${ENGINE_HTTP_BASE}/api/projects/${id}/upload`, {
    method: "POST",
    body: form,
  });
  if (!response.ok) {
    let detail: unknown = null;
    try {
      detail = ((await response.json()) as Json).detail;
    } catch {
      // no readable body
    }
    throw new Error(
      typeof detail === "string" && detail !== "" ? detail : `Upload failed: ${response.status}`,
    );
  }
  return (await response.json()) as Json;
}

async function listProjects(): Promise<ProjectRecord[]> {
  return engineRequest<ProjectRecord[]>("/api/projects");
}

export const api = {
  createProject: (name: string, description: string, path: string) =>
    engineRequest<ProjectRecord>("/api/projects", jsonBody("POST", { name, description, path })),
  listProjects,
  updateProject: (id: string, fields: ProjectFields) =>
    engineRequest<ProjectRecord>(`/api/projects/${id}`, jsonBody("PATCH", fields)),
  deleteConfirm: (id: string, text: string) =>
    engineRequest<DeleteConfirmAnswer>(
      `/api/projects/${id}/delete/confirm`,
      jsonBody("POST", { confirmation_text: text }),
    ),
  deleteFinalConfirm: (id: string) =>
    engineRequest(`/api/projects/${id}/delete/final-confirm`, { method: "POST" }),
  deleteVerifyCode: (id: string, code: string) =>
    engineRequest<{ valid: boolean }>(
      `/api/projects/${id}/delete/verify-code`,
      jsonBody("POST", { code }),
    ),
  deleteResendCode: (id: string) =>
    engineRequest(`/api/projects/${id}/delete/resend-code`, { method: "POST" }),
  checkPathExists: async (path: string) =>
    (await listProjects()).some((project) => project.path === path),
  uploadFile,
  getConfig: (id: string) => engineRequest<Json>(`/api/projects/${id}/config`),
  setConfigValue: (id: string, key: string, value: unknown) =>
    engineRequest(`/api/projects/${id}/config/${enc(key)}`, jsonBody("PUT", { value })),
  getSecrets: (id: string) => engineRequest<Json>(`/api/projects/${id}/secrets`),
  setSecretValue: (id: string, key: string, value: unknown) =>
    engineRequest(`/api/projects/${id}/secrets/${enc(key)}`, jsonBody("PUT", { value })),
  getAgentConfig: () => engineRequest<Json>("/api/agent-config"),
  setAgentConfig: (config: { mode: unknown; norbpedia_enabled: unknown }) =>
    engineRequest(
      "/api/agent-config",
      jsonBody("PUT", { mode: config.mode, norbpedia_enabled: config.norbpedia_enabled }),
    ),
  getByok: () => engineRequest<Json>("/api/byok"),
  setByokKey: (provider: string, key: string) =>
    engineRequest(`/api/byok/${provider}`, jsonBody("PUT", { key })),
  setByokVertex: (file: unknown, location: string) =>
    engineRequest("/api/byok/google/vertex", jsonBody("PUT", { file, location })),
  clearByokKey: (provider: string) => engineRequest(`/api/byok/${provider}`, { method: "DELETE" }),
  testByokKey: (provider: string) =>
    engineRequest<Json>(`/api/byok/${provider}/test`, { method: "POST" }),
  getProjectUsage: (id: string) => engineRequest<Json>(`/api/projects/${id}/usage`),
  getProjectRuntime: (id: string) => engineRequest<Json>(`/api/projects/${id}/runtime`),
  resolveDeployProject: (name: string, clientRef?: string) => {
    const query = new URLSearchParams({ name });
    if (clientRef) query.set("client_ref", clientRef);
    return engineRequest<Json>(`/api/projects/resolve-deploy?${query.toString()}`);
  },
  getDeployment: (id: string) => platformRequest<Json>(`/deployments/${enc(id)}`),
};
