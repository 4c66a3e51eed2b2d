// The right sidebar's Config and Secrets tabs: one row per schema entry, saving by itself,
// a skeleton while an agent writes the set, and an empty state before the first write.
import { useEffect } from "react";
import { configSetStore, loadConfigSet, type ConfigSetKind } from "../../platform/configSync";
import { useProjectStore } from "../../platform/projectStore";
import { WikiLink } from "../../conversation/WikiLink";
import { Icon } from "../../shell/icons";
import {
  ColourControl,
  DropdownControl,
  NumberControl,
  ProvisionedValue,
  TextControl,
  ToggleControl,
  type ControlProps,
} from "./ConfigControls";
import { rowsFromSchema, writingAgentName, type ConfigRow } from "./configModel";
import "./config.css";

const TEXTS = {
  config: {
    updating: "is updating config…",
    one: "setting",
    many: "settings",
    emptyIcon: "settings",
    emptyTitle: "No settings yet",
    footerIcon: "check",
    footer: "Changes save automatically",
  },
  secrets: {
    updating: "is updating secrets…",
    one: "secret",
    many: "secrets",
    emptyIcon: "lock",
    emptyTitle: "No secrets yet",
    footerIcon: "lock",
    footer: "Secret values stay on your machine",
  },
} as const;

const SKELETON_WIDTHS = ["72%", "54%", "86%"];

function Footer({ icon, children }: { icon: "check" | "lock"; children: string }) {
  return (
    <div className="config-footer">
      <Icon name={icon} size={12} />
      <span>{children}</span>
    </div>
  );
}

function WritingView({ kind, agent }: { kind: ConfigSetKind; agent: string }) {
  const name = writingAgentName(agent);
  return (
    <div className="config-tab is-writing" aria-busy="true">
      <div className="config-meta">updating…</div>
      <div className="config-skeletons" aria-hidden="true">
        {[0, 1, 2, 3, 4].map((i) => (
          <div className="config-skeleton-row" key={i}>
            <span
              className="config-skeleton-line"
              style={{ width: SKELETON_WIDTHS[i % SKELETON_WIDTHS.length] }}
            />
            <span className="config-skeleton-control" />
          </div>
        ))}
      </div>
      <div className="config-footer config-footer--writing">
        <span
          className="config-agent-dot"
          style={{ background: `var(--color-agent-${agent}, var(--color-primary))` }}
        />
        <span>{name ? `${name} ${TEXTS[kind].updating}` : TEXTS[kind].updating}</span>
      </div>
    </div>
  );
}

function EmptyView({ kind }: { kind: ConfigSetKind }) {
  const t = TEXTS[kind];
  return (
    <div className="config-tab">
      <div className="config-empty">
        <Icon name={t.emptyIcon} size={24} />
        <div className="config-empty__title">{t.emptyTitle}</div>
        {kind === "config" ? (
          <p>
            Your agents will create{" "}
            <WikiLink section="features" focus="Project Config" title="Config">
              settings
            </WikiLink>{" "}
            here as your app needs them.
          </p>
        ) : (
          <p>
            Your agents will add{" "}
            <WikiLink section="features" focus="Secrets" title="Secrets">
              environment variables
            </WikiLink>{" "}
            here — API keys, tokens, and other values your app needs. You fill in the values.
          </p>
        )}
      </div>
      <Footer icon={t.footerIcon}>Created on first agent write</Footer>
    </div>
  );
}

function Control(props: ControlProps) {
  const { row, kind } = props;
  const secrets = kind === "secrets";
  if (secrets && row.provisioned) return <ProvisionedValue row={row} value={props.value} />;
  switch (row.type) {
    case "text":
      return <TextControl {...props} trim={secrets} password={secrets && row.secret} />;
    case "number":
      return secrets && row.secret ? (
        <TextControl {...props} trim password />
      ) : (
        <NumberControl {...props} />
      );
    case "color":
      return <ColourControl {...props} />;
    case "toggle":
      return <ToggleControl {...props} />;
    case "dropdown":
      return <DropdownControl {...props} />;
    default:
      return null;
  }
}

function Row({ kind, projectId, row }: { kind: ConfigSetKind; projectId: string; row: ConfigRow }) {
  const store = configSetStore(kind);
  // A value whose save failed is shown until it is saved: redrawing the row must not lose it.
  const value = store((s) =>
    row.key in s.unsavedValues ? s.unsavedValues[row.key] : s.values[row.key],
  );
  const saved = store((s) => s.recentlySaved.has(row.key));
  const unsaved = store((s) => s.unsaved.has(row.key));
  const classes = ["config-row"];
  if (saved) classes.push("is-saved");
  if (unsaved) classes.push("is-unsaved");
  return (
    <div className={classes.join(" ")} data-key={row.key}>
      <div className="config-row__label">
        {kind === "secrets" && row.secret && <Icon name="lock" size={11} />}
        <span>{row.label}</span>
        {kind === "secrets" && row.provisioned && (
          <span className="config-badge" title="Set up automatically by NORB — nothing to fill in">
            auto
          </span>
        )}
        {unsaved && (
          <span className="config-unsaved" role="status">
            Not saved
          </span>
        )}
      </div>
      <div className="config-row__control">
        <Control kind={kind} projectId={projectId} row={row} value={value} unsaved={unsaved} />
      </div>
    </div>
  );
}

export function ConfigSetTab({ kind }: { kind: ConfigSetKind }) {
  const projectId = useProjectStore((s) => s.selectedProjectId);
  const store = configSetStore(kind);
  const writingAgent = store((s) => s.writingAgent);
  const loaded = store((s) => s.loaded);
  const schema = store((s) => s.schema);

  useEffect(() => {
    if (projectId) void loadConfigSet(kind, projectId);
  }, [kind, projectId]);

  if (writingAgent !== null) return <WritingView kind={kind} agent={writingAgent} />;
  const rows = rowsFromSchema(schema);
  if (!projectId || !loaded || rows.length === 0) return <EmptyView kind={kind} />;
  const t = TEXTS[kind];
  return (
    <div className="config-tab">
      <div className="config-meta">
        {rows.length} {rows.length === 1 ? t.one : t.many}
      </div>
      <div className="config-rows">
        {rows.map((row) => (
          <Row key={`${projectId}:${row.key}`} kind={kind} projectId={projectId} row={row} />
        ))}
      </div>
      <Footer icon={t.footerIcon}>{t.footer}</Footer>
    </div>
  );
}

export const ConfigTab = () => <ConfigSetTab kind="config" />;
export const SecretsTab = () => <ConfigSetTab kind="secrets" />;
