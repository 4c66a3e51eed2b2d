// The "API Keys" settings category: one card per model provider, where the user brings an own
// key (or, for Google, a Google Cloud service account) in place of NORB credits. Keys go to the
// Engine only; nothing here logs them, and the field is emptied once a key is saved.
import { useEffect, useRef, useState, type ChangeEvent } from "react";
import { Icon } from "../../shell/icons";
import { useSettingsHelpStore } from "../../shell/settings/settingsHelpStore";
import { api } from "../api";
import { useUsageStore } from "../usageStore";
import { providerInfo, SERVICE_ACCOUNTS_URL } from "./modelCatalog";
import { openExternal } from "./openExternal";
import { readVertexKeyFile, UNREADABLE, type VertexKeyFile } from "./vertexKeyFile";
import "./modelSettings.css";

interface ProviderRecord {
  provider: string;
  label: string;
  set: boolean;
  kind?: string;
  masked?: string;
  added_at?: string;
  vertex?: { project_id?: string; location?: string; client_email?: string };
}

interface KeyStatus {
  providers: ProviderRecord[];
  fully_covered: boolean;
}

type Message = { tone: "error" | "ok"; text: string } | null;
type Action = "save" | "check" | "remove";

const CHECK_CONFIRMATION_MS = 4000;

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function toKeyStatus(answer: unknown): KeyStatus {
  const record = isRecord(answer) ? answer : {};
  const providers = Array.isArray(record.providers) ? record.providers.filter(isRecord) : [];
  return {
    providers: providers
      .filter((p) => typeof p.provider === "string")
      .map((p) => ({
        provider: p.provider as string,
        label: typeof p.label === "string" ? p.label : (p.provider as string),
        set: p.set === true,
        kind: typeof p.kind === "string" ? p.kind : undefined,
        masked: typeof p.masked === "string" ? p.masked : undefined,
        added_at: typeof p.added_at === "string" ? p.added_at : undefined,
        vertex: isRecord(p.vertex) ? (p.vertex as ProviderRecord["vertex"]) : undefined,
      })),
    fully_covered: record.fully_covered === true,
  };
}

function failureText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message !== "" ? error.message : fallback;
}

function addedDate(value: string): string {
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return "";
  return date.toLocaleDateString(undefined, { day: "numeric", month: "short", year: "numeric" });
}

function clearRejectionFor(provider: string): void {
  const usage = useUsageStore.getState();
  if (usage.keyRejected?.provider === provider) usage.setKeyRejected(null);
}

function VertexForm({
  chosen,
  region,
  onChoose,
  onRegion,
  onError,
}: {
  chosen: { name: string; key: VertexKeyFile } | null;
  region: string;
  onChoose: (chosen: { name: string; key: VertexKeyFile } | null) => void;
  onRegion: (region: string) => void;
  onError: (text: string) => void;
}) {
  const input = useRef<HTMLInputElement>(null);
  const choose = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Emptied every time, so choosing the same file again still reads it.
    event.target.value = "";
    if (!file) return;
    file.text().then(
      (text) => {
        const result = readVertexKeyFile(text);
        if (result.ok) onChoose({ name: file.name, key: result.key });
        else {
          onChoose(null);
          onError(result.error);
        }
      },
      () => {
        onChoose(null);
        onError(UNREADABLE);
      },
    );
  };
  return (
    <div className="keys-vertex">
      <p className="keys-note">
        For Google Cloud users. Vertex AI has no API keys, so you upload the JSON key file Google
        Cloud gives you when you create a service account.
      </p>
      <button
        type="button"
        className="keys-link-button"
        onClick={() => useSettingsHelpStore.getState().open("vertex")}
      >
        <Icon name="help-circle" size={13} /> How to set it up
      </button>
      <div className="keys-file-row">
        <button type="button" className="keys-button" onClick={() => input.current?.click()}>
          <Icon name="upload-cloud" size={13} />
          {chosen ? "Choose a different file" : "Choose JSON file"}
        </button>
        <input
          ref={input}
          type="file"
          accept="application/json,.json"
          hidden
          aria-label="Service account key file"
          onChange={choose}
        />
        {chosen && <span className="keys-file-name">{chosen.name}</span>}
      </div>
      {chosen && (
        <dl className="keys-preview">
          <dt>Project</dt>
          <dd>{chosen.key.projectId}</dd>
          <dt>Account</dt>
          <dd>{chosen.key.clientEmail}</dd>
        </dl>
      )}
      <label className="keys-field">
        <span>Region</span>
        <input
          className="keys-input"
          value={region}
          placeholder="global"
          spellCheck={false}
          onChange={(event) => onRegion(event.target.value)}
        />
      </label>
      <p className="keys-hint">
        Leave the region as global unless your project needs a specific one, such as us-central1.
      </p>
    </div>
  );
}

function ProviderCard({
  record,
  onStatus,
}: {
  record: ProviderRecord;
  onStatus: (status: KeyStatus) => void;
}) {
  const info = providerInfo(record.provider);
  const [busy, setBusy] = useState<Action | null>(null);
  const [message, setMessage] = useState<Message>(null);
  const [key, setKey] = useState("");
  const [tab, setTab] = useState<"key" | "vertex">("key");
  const [chosen, setChosen] = useState<{ name: string; key: VertexKeyFile } | null>(null);
  const [region, setRegion] = useState("global");
  const confirmation = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (confirmation.current !== null) clearTimeout(confirmation.current);
    },
    [],
  );
  const isGoogle = record.provider === "google";
  const vertex = isGoogle && tab === "vertex";

  /** Runs one action of the card; only one runs at a time, and starting one clears the message. */
  const run = async (action: Action, work: () => Promise<void>) => {
    if (busy !== null) return;
    if (confirmation.current !== null) clearTimeout(confirmation.current);
    setMessage(null);
    setBusy(action);
    try {
      await work();
    } finally {
      setBusy(null);
    }
  };

  const save = () =>
    run("save", async () => {
      try {
        const answer =
          vertex && chosen
            ? await api.setByokVertex(chosen.key.file, region.trim() || "global")
            : await api.setByokKey(record.provider, key.trim());
        setKey("");
        setChosen(null);
        clearRejectionFor(record.provider);
        onStatus(toKeyStatus(answer));
      } catch (error) {
        setMessage({ tone: "error", text: failureText(error, "That could not be saved.") });
      }
    });

  const check = () =>
    run("check", async () => {
      try {
        const answer = await api.testByokKey(record.provider);
        if (answer.ok === true) {
          clearRejectionFor(record.provider);
          setMessage({
            tone: "ok",
            text:
              record.kind === "vertex"
                ? "This service account is working."
                : "This key is working.",
          });
          confirmation.current = setTimeout(() => setMessage(null), CHECK_CONFIRMATION_MS);
        } else {
          const text = typeof answer.error === "string" && answer.error ? answer.error : "";
          setMessage({ tone: "error", text: text || "That key is no longer working." });
        }
      } catch (error) {
        setMessage({ tone: "error", text: failureText(error, "Could not check that key.") });
      }
    });

  const remove = () =>
    run("remove", async () => {
      try {
        const answer = await api.clearByokKey(record.provider);
        clearRejectionFor(record.provider);
        onStatus(toKeyStatus(answer));
      } catch (error) {
        setMessage({ tone: "error", text: failureText(error, "Could not remove that key.") });
      }
    });

  let pill = "NORB credits";
  if (record.set) pill = record.kind === "vertex" ? "Your Vertex project" : "Your key";
  const canSave = busy === null && (vertex ? chosen !== null : key.trim() !== "");

  return (
    <section className="keys-card" data-provider={record.provider} aria-label={record.label}>
      <header className="keys-card__head">
        <span className="keys-card__name">{record.label}</span>
        <span className={`keys-pill${record.set ? " is-own" : ""}`}>
          {record.set && <Icon name="check" size={11} />}
          {pill}
        </span>
      </header>
      {info && <p className="keys-note">{info.powers}</p>}

      {record.set ? (
        <div className="keys-set">
          {record.kind === "vertex" ? (
            <div className="keys-set__facts">
              <span className="keys-mono">{record.vertex?.project_id}</span>
              <span className="keys-muted">
                Region {record.vertex?.location} · {record.vertex?.client_email}
              </span>
            </div>
          ) : (
            <div className="keys-set__facts">
              <span className="keys-mono">{record.masked}</span>
              {record.added_at !== undefined && (
                <span className="keys-muted">Added {addedDate(record.added_at)}</span>
              )}
            </div>
          )}
          <div className="keys-actions">
            <button type="button" className="keys-button" disabled={busy !== null} onClick={check}>
              {busy === "check" ? "Checking..." : "Check"}
            </button>
            <button
              type="button"
              className="keys-button is-danger"
              disabled={busy !== null}
              onClick={remove}
            >
              {busy === "remove" ? "Removing..." : "Remove"}
            </button>
          </div>
        </div>
      ) : (
        <div className="keys-unset">
          {isGoogle && (
            <div className="keys-tabs" role="tablist">
              {(
                [
                  ["key", "API key"],
                  ["vertex", "Google Cloud (Vertex AI)"],
                ] as const
              ).map(([id, label]) => (
                <button
                  key={id}
                  type="button"
                  role="tab"
                  aria-selected={tab === id}
                  className={`keys-tab${tab === id ? " is-active" : ""}`}
                  onClick={() => {
                    setTab(id);
                    setMessage(null);
                  }}
                >
                  {label}
                </button>
              ))}
            </div>
          )}
          {vertex ? (
            <VertexForm
              chosen={chosen}
              region={region}
              onChoose={(next) => {
                setMessage(null);
                setChosen(next);
              }}
              onRegion={setRegion}
              onError={(text) => setMessage({ tone: "error", text })}
            />
          ) : (
            <input
              className="keys-input"
              type="password"
              aria-label={`${record.label} API key`}
              placeholder={info?.placeholder}
              value={key}
              autoComplete="off"
              spellCheck={false}
              onChange={(event) => setKey(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Enter" && canSave) void save();
              }}
            />
          )}
          <div className="keys-actions">
            <button
              type="button"
              className="keys-button is-primary"
              disabled={!canSave}
              onClick={() => void save()}
            >
              {busy === "save" ? "Checking..." : vertex ? "Connect" : "Save key"}
            </button>
          </div>
        </div>
      )}

      {message && (
        <p
          className={`keys-message is-${message.tone}`}
          role={message.tone === "error" ? "alert" : "status"}
        >
          {message.text}
        </p>
      )}

      {!record.set && (
        <footer className="keys-card__foot">
          {vertex ? (
            <button
              type="button"
              className="keys-link-button"
              onClick={() => openExternal(SERVICE_ACCOUNTS_URL)}
            >
              Open service accounts in Google Cloud <Icon name="external-link" size={11} />
            </button>
          ) : (
            info && (
              <button
                type="button"
                className="keys-link-button"
                onClick={() => openExternal(info.consoleUrl)}
              >
                Get a key from {info.consoleName} <Icon name="external-link" size={11} />
              </button>
            )
          )}
        </footer>
      )}
    </section>
  );
}

export function ApiKeysSection() {
  const [status, setStatus] = useState<KeyStatus | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    api.getByok().then(
      (answer) => {
        if (live) setStatus(toKeyStatus(answer));
      },
      (error: unknown) => {
        if (live) setLoadError(failureText(error, "Could not load your API keys."));
      },
    );
    return () => {
      live = false;
    };
  }, []);

  if (!status) {
    return loadError ? (
      <p className="keys-message is-error" role="alert">
        {loadError}
      </p>
    ) : (
      <p className="keys-muted">Loading...</p>
    );
  }
  return (
    <div className="model-settings keys-section">
      <h3 className="model-settings__title">Your own API keys</h3>
      <p className="keys-note">
        Add a key from a provider and NORB will use it for that provider&apos;s models instead of
        your NORB credits. Those calls get billed to you by the provider directly, at their own
        prices. You can add one, two or all three. Anything you leave empty keeps running on NORB
        credits as usual.
      </p>
      <div className="keys-cards">
        {status.providers.map((record) => (
          <ProviderCard key={record.provider} record={record} onStatus={setStatus} />
        ))}
      </div>
      <dl className="keys-facts">
        <dt>Where keys are kept</dt>
        <dd>
          On this computer only, in NORB&apos;s own data folder. Keys are never sent to NORB
          servers, never shown again after you save them, and agents cannot read the file.
        </dd>
        <dt>What stays the same</dt>
        <dd>
          You stay signed in to NORB. Deploying, hosting, NORB Base and updates all work exactly as
          before. Only who pays for the AI calls changes.
        </dd>
      </dl>
    </div>
  );
}
