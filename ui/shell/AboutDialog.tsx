// About NORB: the version with this build's release notes, and the product's links.
import { useEffect, useState } from "react";
import { invoke } from "./host";
import { clipboard } from "./dialogs";
import { Icon } from "./icons";
import { BUILD_RELEASE_NOTES, LEGAL_LINKS, SOCIAL_LINKS, SUPPORT_EMAIL } from "./aboutContent";
import { useAboutStore } from "./aboutStore";
import { ReleaseNotes } from "./ReleaseNotes";
import { setShellDialogs } from "./shellDialogs";
import { ShellCard } from "./ShellCard";
import { SocialIcon } from "./socialIcons";
import { getAppVersion } from "./window";
import { Wordmark } from "./Wordmark";
import "./aboutDialog.css";

export const COPIED_MS = 1500;

type Tab = "version" | "links";

function openExternal(url: string): void {
  invoke("open_in_browser", { url }).catch((error: unknown) =>
    console.warn("[about] could not open", url, error),
  );
}

function VersionTab() {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    getAppVersion().then(
      (value) => live && setVersion(value),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return (
    <div className="about__version">
      <div className="about__identity">
        <Wordmark size={22} />
        <span className="about__ide">IDE</span>
        <span className="about__number" data-testid="about-version">
          {version === null ? "—" : `v${version}`}
        </span>
      </div>
      <h3 className="about__heading">Release notes</h3>
      <div className="about__notes">
        <ReleaseNotes notes={BUILD_RELEASE_NOTES} />
      </div>
    </div>
  );
}

function CopyEmail() {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), COPIED_MS);
    return () => clearTimeout(timer);
  }, [copied]);
  const copy = () => {
    clipboard.writeText(SUPPORT_EMAIL).then(
      () => setCopied(true),
      () => undefined,
    );
  };
  return (
    <button type="button" className="about__email" title="Copy email address" onClick={copy}>
      <Icon name={copied ? "check" : "mail"} size={14} />
      <span>{copied ? "Copied!" : SUPPORT_EMAIL}</span>
    </button>
  );
}

function LinksTab() {
  return (
    <div className="about__links">
      <h3 className="about__heading">Socials</h3>
      <div className="about__socials">
        {SOCIAL_LINKS.map(({ name, url }) => (
          <button
            key={name}
            type="button"
            className="about__social"
            aria-label={name}
            title={name}
            onClick={() => openExternal(url)}
          >
            <SocialIcon name={name} />
          </button>
        ))}
      </div>
      <h3 className="about__heading">Legal</h3>
      <div className="about__legal">
        {LEGAL_LINKS.map(({ label, url }) => (
          <button
            key={label}
            type="button"
            className="about__row"
            onClick={() => openExternal(url)}
          >
            <span>{label}</span>
            <Icon name="external-link" size={12} />
          </button>
        ))}
      </div>
      <CopyEmail />
    </div>
  );
}

export function AboutDialog({ onClose }: { onClose: () => void }) {
  const [tab, setTab] = useState<Tab>("version");
  return (
    <ShellCard label="About NORB" onClose={onClose} className="about">
      <div className="about__tabs" role="tablist">
        {(
          [
            ["version", "Version", "file-text"],
            ["links", "Links", "external-link"],
          ] as const
        ).map(([id, label, icon]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={`about__tab${tab === id ? " is-active" : ""}`}
            onClick={() => setTab(id)}
          >
            <Icon name={icon} size={13} />
            {label}
          </button>
        ))}
      </div>
      <div className="about__body" role="tabpanel">
        {tab === "version" ? <VersionTab /> : <LinksTab />}
      </div>
    </ShellCard>
  );
}

/** Installs the account menu's "About" and draws the dialog while it is open. */
export function AboutDialogRoot() {
  const open = useAboutStore((state) => state.open);
  const hide = useAboutStore((state) => state.hide);
  useEffect(() => {
    setShellDialogs({ openAbout: useAboutStore.getState().show });
    return () => setShellDialogs({ openAbout: () => undefined });
  }, []);
  return open ? <AboutDialog onClose={hide} /> : null;
}
