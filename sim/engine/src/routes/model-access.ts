import { badRequest, HttpError, notFound, type Route } from "../../../shared/http";
import { isObj, objectBody, reqBool, reqString } from "../../../shared/validate";
import type { Engine } from "../engine";
import { readJson } from "../jsonfile";
import { writePrivateJson } from "../settings-sets";

/**
 * The local user's own model keys (`/api/byok`) and model mode (`/api/agent-config`), shared
 * by every project. The stand-in makes no model calls, so it keeps no key: only its masked
 * form, when it was added, and whether the key passes the check. Keys are never logged.
 *
 * Which keys fail: one containing "invalid" is refused when saved; one containing "revoked"
 * (or a service account whose e-mail contains it) saves but fails its check.
 */
const PROVIDERS = [
  { provider: "anthropic", label: "Anthropic" },
  { provider: "google", label: "Google" },
  { provider: "openai", label: "OpenAI" },
] as const;

interface OwnKey {
  kind?: "vertex";
  masked?: string;
  added_at: string;
  works: boolean;
  vertex?: { project_id: string; location: string; client_email: string };
}

interface ByokFile {
  keys: Record<string, OwnKey>;
}

const KEY_MIN = 8;
const KEY_MAX = 512;
const REGION = /^[a-z0-9-]{1,40}$/;

const MODES = [
  {
    key: "standard",
    label: "Standard",
    blurb: "The balanced preset: strong models where they matter, quick ones elsewhere.",
    agents: [
      {
        key: "main",
        label: "Main agent",
        blurb: "Talks with you, plans and reviews.",
        brains: [
          { provider: "anthropic", model: "claude-sonnet-5", fallback: "claude-sonnet-4-6" },
        ],
      },
      {
        key: "dev",
        label: "Dev agent",
        blurb: "Writes and runs the code.",
        brains: [{ provider: "anthropic", model: "claude-sonnet-5" }],
      },
      {
        key: "testing",
        label: "Testing agents",
        blurb: "Drive the app in a browser and read screenshots.",
        brains: [
          { provider: "google", model: "gemini-3.5-flash" },
          { provider: "google", model: "gemini-3.1-flash-lite-preview" },
        ],
      },
    ],
    images: {
      opaque: "gemini-3.1-flash-image",
      opaqueGpt: "gpt-image-2",
      transparent: "gpt-image-1.5",
    },
  },
  {
    key: "max",
    label: "Max",
    warn: "Uses more credits",
    blurb: "The strongest model for every agent.",
    agents: [
      {
        key: "main",
        label: "Main agent",
        blurb: "Talks with you, plans and reviews.",
        brains: [{ provider: "anthropic", model: "claude-opus-4-8", fallback: "claude-sonnet-5" }],
      },
      {
        key: "dev",
        label: "Dev agent",
        blurb: "Writes and runs the code.",
        brains: [{ provider: "anthropic", model: "claude-opus-4-8" }],
      },
      {
        key: "testing",
        label: "Testing agents",
        blurb: "Drive the app in a browser and read screenshots.",
        brains: [{ provider: "google", model: "gemini-3.1-pro-preview" }],
      },
    ],
    images: {
      opaque: "gemini-3.1-flash-image",
      opaqueGpt: "gpt-image-2",
      transparent: "gpt-image-2",
    },
  },
  {
    key: "gemini",
    label: "Gemini only",
    blurb: "Every agent on Google's models, for one bill with a Google key.",
    agents: [
      {
        key: "main",
        label: "Main agent",
        blurb: "Talks with you, plans and reviews.",
        brains: [{ provider: "google", model: "gemini-3.1-pro-preview" }],
      },
      {
        key: "dev",
        label: "Dev agent",
        blurb: "Writes and runs the code.",
        brains: [
          { provider: "google", model: "gemini-3.1-pro-preview", fallback: "gemini-3.5-flash" },
        ],
      },
      {
        key: "testing",
        label: "Testing agents",
        blurb: "Drive the app in a browser and read screenshots.",
        brains: [{ provider: "google", model: "gemini-3.5-flash" }],
      },
    ],
    images: {
      opaque: "gemini-3.1-flash-image",
      opaqueGpt: "gemini-3.1-flash-lite-image",
      transparent: "gemini-3.1-flash-image",
    },
  },
];

function masked(key: string): string {
  const shown = Math.min(7, Math.floor(key.length / 4));
  return `${key.slice(0, shown)}…${key.slice(-4)}`;
}

export function modelAccessRoutes(engine: Engine): Route[] {
  const byokFile = engine.store.userFile("byok.json");
  const modeFile = engine.store.userFile("agent-config.json");

  const readByok = (): ByokFile => {
    const loaded = readJson<unknown>(byokFile, () => ({}), engine.log);
    return { keys: isObj(loaded) && isObj(loaded.keys) ? (loaded.keys as ByokFile["keys"]) : {} };
  };

  const status = () => {
    const { keys } = readByok();
    const providers = PROVIDERS.map(({ provider, label }) => {
      const own = Object.hasOwn(keys, provider) ? keys[provider] : undefined;
      if (!own) return { provider, label, set: false };
      return {
        provider,
        label,
        set: true,
        ...(own.kind ? { kind: own.kind } : {}),
        ...(own.masked ? { masked: own.masked } : {}),
        added_at: own.added_at,
        ...(own.vertex ? { vertex: own.vertex } : {}),
      };
    });
    return { providers, fully_covered: providers.every((p) => p.set) };
  };

  const provider = (id: string | undefined) => {
    const found = PROVIDERS.find((p) => p.provider === id);
    if (!found) throw notFound("Unknown provider");
    return found;
  };

  const store = (id: string, own: OwnKey) => {
    const file = readByok();
    file.keys[id] = own;
    writePrivateJson(byokFile, file);
    engine.log(`byok ${id} saved`);
  };

  const readMode = () => {
    const loaded = readJson<unknown>(modeFile, () => ({}), engine.log);
    const saved = isObj(loaded) ? loaded : {};
    return {
      mode: typeof saved.mode === "string" ? saved.mode : "standard",
      norbpedia_enabled: saved.norbpedia_enabled !== false,
      modes: MODES,
    };
  };

  return [
    { method: "GET", path: "/api/byok", handler: () => ({ json: status() }) },

    {
      method: "PUT",
      path: "/api/byok/:provider",
      handler: (ctx) => {
        const { provider: id, label } = provider(ctx.params.provider);
        const key = reqString(objectBody(ctx.body), "key", { max: KEY_MAX });
        if (key.length < KEY_MIN || /\s/.test(key)) {
          throw badRequest(`That does not look like a ${label} API key.`);
        }
        if (key.includes("invalid")) throw badRequest(`${label} did not accept that key.`);
        store(id, {
          masked: masked(key),
          added_at: new Date().toISOString(),
          works: !key.includes("revoked"),
        });
        return { json: status() };
      },
    },

    {
      method: "PUT",
      path: "/api/byok/google/vertex",
      handler: (ctx) => {
        const body = objectBody(ctx.body);
        const file = body.file;
        const fields = ["project_id", "client_email", "private_key"] as const;
        if (!isObj(file) || !fields.every((f) => typeof file[f] === "string" && file[f] !== "")) {
          throw badRequest("That JSON file is missing the service account fields.");
        }
        const location =
          body.location === undefined ? "global" : reqString(body, "location", { max: 40 });
        if (!REGION.test(location)) throw badRequest(`Unknown region: ${location}`);
        const clientEmail = file.client_email as string;
        // The private key is checked for presence only and never kept.
        store("google", {
          kind: "vertex",
          added_at: new Date().toISOString(),
          works: !clientEmail.includes("revoked"),
          vertex: { project_id: file.project_id as string, location, client_email: clientEmail },
        });
        return { json: status() };
      },
    },

    {
      method: "DELETE",
      path: "/api/byok/:provider",
      handler: (ctx) => {
        const { provider: id } = provider(ctx.params.provider);
        const file = readByok();
        if (Object.hasOwn(file.keys, id)) {
          delete file.keys[id];
          writePrivateJson(byokFile, file);
          engine.log(`byok ${id} removed`);
        }
        return { json: status() };
      },
    },

    {
      method: "POST",
      path: "/api/byok/:provider/test",
      handler: (ctx) => {
        const { provider: id, label } = provider(ctx.params.provider);
        const { keys } = readByok();
        const own = Object.hasOwn(keys, id) ? keys[id] : undefined;
        if (!own) throw new HttpError(409, `No key saved for ${label}`);
        if (own.works) return { json: { ok: true } };
        return {
          json: {
            ok: false,
            error:
              own.kind === "vertex"
                ? "Google would not let this service account use the models."
                : `${label} says this key has been revoked.`,
          },
        };
      },
    },

    { method: "GET", path: "/api/agent-config", handler: () => ({ json: readMode() }) },

    {
      method: "PUT",
      path: "/api/agent-config",
      handler: (ctx) => {
        const body = objectBody(ctx.body);
        const mode = reqString(body, "mode", { max: 64 });
        if (!MODES.some((m) => m.key === mode)) throw badRequest(`Unknown model mode: ${mode}`);
        const norbpedia = reqBool(body, "norbpedia_enabled");
        writePrivateJson(modeFile, { mode, norbpedia_enabled: norbpedia });
        return { json: readMode() };
      },
    },
  ];
}
