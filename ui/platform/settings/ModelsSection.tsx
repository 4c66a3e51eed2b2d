// The "Models" settings category: the model mode (a preset of which model drives which
// agent), the models of the chosen mode, the NORBPedia switch and the save bar.
import { useEffect, useRef, useState } from "react";
import { api } from "../api";
import { modelDisplayName } from "./modelCatalog";
import "./modelSettings.css";

interface Brain {
  provider: string;
  model: string;
  fallback?: string;
}

interface ModeAgent {
  key: string;
  label: string;
  blurb: string;
  brains: Brain[];
}

interface Mode {
  key: string;
  label: string;
  warn?: string;
  blurb?: string;
  agents: ModeAgent[];
  images: { opaque?: string; opaqueGpt?: string; transparent?: string };
}

interface AgentConfig {
  mode: string;
  norbpedia: boolean;
  modes: Mode[];
}

const SAVED_NOTE_MS = 2600;

function isRecord(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

const text = (value: unknown) => (typeof value === "string" ? value : "");
const optText = (value: unknown) => (typeof value === "string" && value !== "" ? value : undefined);

function toConfig(answer: unknown): AgentConfig {
  const record = isRecord(answer) ? answer : {};
  const modes = (Array.isArray(record.modes) ? record.modes : [])
    .filter(isRecord)
    .map((m): Mode => ({
      key: text(m.key),
      label: text(m.label) || text(m.key),
      warn: optText(m.warn),
      blurb: optText(m.blurb),
      agents: (Array.isArray(m.agents) ? m.agents : []).filter(isRecord).map((a) => ({
        key: text(a.key),
        label: text(a.label),
        blurb: text(a.blurb),
        brains: (Array.isArray(a.brains) ? a.brains : []).filter(isRecord).map((b) => ({
          provider: text(b.provider),
          model: text(b.model),
          fallback: optText(b.fallback),
        })),
      })),
      images: isRecord(m.images)
        ? {
            opaque: optText(m.images.opaque),
            opaqueGpt: optText(m.images.opaqueGpt),
            transparent: optText(m.images.transparent),
          }
        : {},
    }));
  return { mode: text(record.mode), norbpedia: record.norbpedia_enabled === true, modes };
}

function failureText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message !== "" ? error.message : fallback;
}

function ModelChip({ brain }: { brain: Brain }) {
  return (
    <span className={`model-chip provider-${brain.provider}`}>
      <span title={brain.model}>{modelDisplayName(brain.model)}</span>
      {brain.fallback && (
        <span className="model-chip__fallback" title={`Backup model: ${brain.fallback}`}>
          ↻ {modelDisplayName(brain.fallback)}
        </span>
      )}
    </span>
  );
}

function ImageChip({ model, tag }: { model: string; tag: string }) {
  const provider = model.startsWith("gpt") ? "openai" : "google";
  return (
    <span className={`model-chip provider-${provider}`}>
      <span title={model}>{modelDisplayName(model)}</span>
      <span className="model-chip__tag">{tag}</span>
    </span>
  );
}

function ModeModels({ mode }: { mode: Mode }) {
  const images: [string | undefined, string][] = [
    [mode.images.opaque, "Default"],
    [mode.images.opaqueGpt, "GPT alt"],
    [mode.images.transparent, "Transparent"],
  ];
  return (
    <section className="model-settings__group">
      <h3 className="model-settings__title">Models in “{mode.label}”</h3>
      <ul className="model-agents">
        {mode.agents.map((agent) => (
          <li key={agent.key} className="model-agent">
            <div className="model-agent__text">
              <span className="model-agent__name">{agent.label}</span>
              <span className="model-agent__blurb">{agent.blurb}</span>
            </div>
            <div className="model-agent__chips">
              {agent.brains.map((brain, index) => (
                <span key={`${brain.model}:${index}`} className="model-agent__brain">
                  {index > 0 && <span className="model-plus">+</span>}
                  <ModelChip brain={brain} />
                </span>
              ))}
            </div>
          </li>
        ))}
        <li className="model-agent">
          <div className="model-agent__text">
            <span className="model-agent__name">Images</span>
            <span className="model-agent__blurb">Image generation (create_image).</span>
          </div>
          <div className="model-agent__chips">
            {images.map(([model, tag]) =>
              model ? <ImageChip key={tag} model={model} tag={tag} /> : null,
            )}
          </div>
        </li>
      </ul>
    </section>
  );
}

export function ModelsSection() {
  const [saved, setSaved] = useState<AgentConfig | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [mode, setMode] = useState("");
  const [norbpedia, setNorbpedia] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [justSaved, setJustSaved] = useState(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const take = (config: AgentConfig) => {
    setSaved(config);
    setMode(config.mode);
    setNorbpedia(config.norbpedia);
  };

  useEffect(() => {
    let live = true;
    api.getAgentConfig().then(
      (answer) => {
        if (live) take(toConfig(answer));
      },
      (failure: unknown) => {
        if (live) setLoadError(failureText(failure, "Failed to load model config."));
      },
    );
    return () => {
      live = false;
      if (savedTimer.current !== null) clearTimeout(savedTimer.current);
    };
  }, []);

  if (!saved) {
    return loadError ? (
      <p className="keys-message is-error" role="alert">
        {loadError}
      </p>
    ) : (
      <p className="keys-muted">Loading model config…</p>
    );
  }

  const changed = mode !== saved.mode || norbpedia !== saved.norbpedia;
  const chosen = saved.modes.find((m) => m.key === mode) ?? saved.modes[0];
  /** Any change hides the saved note. */
  const edit = (apply: () => void) => {
    if (savedTimer.current !== null) clearTimeout(savedTimer.current);
    setJustSaved(false);
    apply();
  };
  const save = async () => {
    setSaving(true);
    setError(null);
    try {
      take(toConfig(await api.setAgentConfig({ mode, norbpedia_enabled: norbpedia })));
      setJustSaved(true);
      if (savedTimer.current !== null) clearTimeout(savedTimer.current);
      savedTimer.current = setTimeout(() => setJustSaved(false), SAVED_NOTE_MS);
    } catch (failure) {
      setError(failureText(failure, "Failed to save."));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="model-settings">
      <section className="model-settings__group">
        <h3 className="model-settings__title">Model mode</h3>
        <p className="keys-note">
          Pick how NORB runs its agents. Each mode is a preset combination of models — reasoning
          behavior stays the same, only the models change. Applies to the{" "}
          <strong>next agent run</strong>.
        </p>
        <div className="model-modes" role="radiogroup" aria-label="Model mode">
          {saved.modes.map((m) => (
            <label key={m.key} className={`model-mode${m.key === mode ? " is-chosen" : ""}`}>
              <input
                type="radio"
                name="model-mode"
                value={m.key}
                checked={m.key === mode}
                onChange={() => edit(() => setMode(m.key))}
              />
              <span className="model-mode__text">
                <span className="model-mode__head">
                  <span className="model-mode__label">{m.label}</span>
                  {m.warn && <span className="model-badge is-warn">{m.warn}</span>}
                  {m.key === saved.mode && <span className="model-badge">Active</span>}
                </span>
                {m.blurb && <span className="model-mode__blurb">{m.blurb}</span>}
              </span>
            </label>
          ))}
        </div>
      </section>

      {chosen && <ModeModels mode={chosen} />}

      <section className="model-settings__group">
        <div className="model-switch-row">
          <span className="model-switch-row__text">
            <span className="model-agent__name">NORBPedia (Main-agent wiki search)</span>
            <span className="model-agent__blurb">
              Lets the Main agent search the built-in NORB reference. Off = the tool returns
              &quot;disabled&quot;.
            </span>
          </span>
          <button
            type="button"
            role="switch"
            aria-checked={norbpedia}
            aria-label="NORBPedia (Main-agent wiki search)"
            className={`model-switch${norbpedia ? " is-on" : ""}`}
            onClick={() => edit(() => setNorbpedia(!norbpedia))}
          >
            <span className="model-switch__track" aria-hidden="true">
              <span className="model-switch__thumb" />
            </span>
          </button>
        </div>
      </section>

      <div className="model-save-bar">
        <span className="model-save-bar__note">
          {error ? (
            <span className="keys-message is-error" role="alert">
              {error}
            </span>
          ) : (
            justSaved &&
            !changed && (
              <span className="keys-message is-ok" role="status">
                Saved — applies to the next agent run.
              </span>
            )
          )}
        </span>
        <button
          type="button"
          className="keys-button is-primary"
          disabled={!changed || saving}
          onClick={() => void save()}
        >
          {saving ? "Saving…" : "Save changes"}
        </button>
      </div>
    </div>
  );
}
