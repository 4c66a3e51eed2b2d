// Fixed facts about the model providers: what each powers, where its keys come from, and the
// names models are shown by. Every address here opens through the host's guard, which refuses
// "&" and paths ending like a program (".com" included), so none has a query or such an end.

export type ProviderId = "anthropic" | "google" | "openai";

export interface ProviderInfo {
  powers: string;
  consoleUrl: string;
  consoleName: string;
  placeholder: string;
}

export const PROVIDERS: Record<ProviderId, ProviderInfo> = {
  anthropic: {
    powers: "Claude models. These do most of the code writing and planning.",
    consoleUrl: "https://console.anthropic.com/settings/keys",
    consoleName: "Anthropic Console",
    placeholder: "sk-ant-…",
  },
  google: {
    powers:
      "Gemini models. These power chat, research, image generation, reading screenshots and the testing agents.",
    consoleUrl: "https://aistudio.google.com/apikey",
    consoleName: "Google AI Studio",
    placeholder: "AIza…",
  },
  openai: {
    powers: "GPT models. Used for transparent logo images and reply suggestions.",
    consoleUrl: "https://platform.openai.com/api-keys",
    consoleName: "OpenAI Platform",
    placeholder: "sk-…",
  },
};

export const SERVICE_ACCOUNTS_URL = "https://console.cloud.google.com/iam-admin/serviceaccounts";

/** Google Cloud pages the Vertex help steps link to. */
export const GOOGLE_CLOUD_PAGES = {
  createProject: "https://console.cloud.google.com/projectcreate",
  billing: "https://console.cloud.google.com/billing",
  // The API's own page ends in ".com", which the guard reads as a program; the product page does not.
  enableApi: "https://console.cloud.google.com/vertex-ai",
  serviceAccounts: SERVICE_ACCOUNTS_URL,
  iam: "https://console.cloud.google.com/iam-admin/iam",
  aiStudioKeys: "https://aistudio.google.com/apikey",
};

export function providerInfo(provider: string): ProviderInfo | undefined {
  return Object.hasOwn(PROVIDERS, provider) ? PROVIDERS[provider as ProviderId] : undefined;
}

const DISPLAY_NAMES: Record<string, string> = {
  "gemini-3.1-pro-preview": "Gemini 3.1 Pro",
  "gemini-3.5-flash": "Gemini 3.5 Flash",
  "gemini-3.1-flash-lite-preview": "Gemini 3.1 Flash Lite",
  "claude-sonnet-5": "Claude Sonnet 5",
  "claude-sonnet-4-6": "Claude Sonnet 4.6",
  "claude-opus-4-8": "Claude Opus 4.8",
  "claude-haiku-4-5-20251001": "Claude Haiku 4.5",
  "gemini-3.1-flash-image": "Gemini Flash Image",
  "gemini-3.1-flash-lite-image": "Gemini Flash Lite Image",
  "gemini-3.1-flash-image-preview": "Gemini Flash Image",
  "gpt-image-2": "GPT Image 2",
  "gpt-image-1.5": "GPT Image 1.5",
  "gpt-image-1": "GPT Image 1",
};

const USAGE_NAMES: Record<string, string> = {
  "claude-haiku-4-5-20251001": "Haiku 4.5",
  "claude-sonnet-4-6": "Sonnet 4.6",
  "gemini-3.1-flash-lite-preview": "Flash-Lite",
  "gemini-3.1-pro-preview": "Gemini Pro",
  "gemini-3.1-flash-image": "Image",
  "gemini-3.1-flash-lite-image": "Image (Lite)",
  "gemini-3.1-flash-image-preview": "Image",
};

const lookUp = (table: Record<string, string>, id: string) =>
  Object.hasOwn(table, id) ? (table[id] as string) : id;

/** The name on a model chip; unknown ids are shown as they are. */
export const modelDisplayName = (id: string) => lookUp(DISPLAY_NAMES, id);

/** The shorter name in the usage list. */
export const modelUsageName = (id: string) => lookUp(USAGE_NAMES, id);
