// The settings dialog: categories on the left, the chosen one on the right,
// and the help panel beside it. Loaded when first opened.
import { lazy, Suspense, useEffect, useState, type ComponentType } from "react";
import { useAuthStore } from "../../platform/authStore";
import { Icon } from "../icons";
import type { SettingsCategory } from "../shellDialogs";
import { DebugLogView } from "./DebugLogView";
import { AppearanceSection, NotificationsSection, YourCountry } from "./PreferenceSections";
import {
  openingCategory,
  rememberCategory,
  SETTINGS_GROUPS,
  SIGNED_OUT_TEXT,
} from "./settingsCategories";
import { useSettingsHelpStore, type HelpTopic } from "./settingsHelpStore";
import { settingsWidths } from "./settingsLayout";
import "./settings.css";

type Loader = () => Promise<Record<string, unknown>>;
const accountModule: Loader = () => import("../../platform/settings/accountSettings");
const modelModule: Loader = () => import("../../platform/settings/modelSettings");

function lazySection(load: Loader, name: string) {
  // A section its module does not (yet) export draws nothing rather than failing the dialog.
  return lazy(async () => ({
    default: ((await load())[name] as ComponentType | undefined) ?? (() => null),
  }));
}

const GeneralProfileSection = lazySection(accountModule, "GeneralProfileSection");
const AccountSection = lazySection(accountModule, "AccountSection");
const DataCollectionSection = lazySection(accountModule, "DataCollectionSection");
const UsageSection = lazySection(modelModule, "UsageSection");
const ApiKeysSection = lazySection(modelModule, "ApiKeysSection");
const ModelsSection = lazySection(modelModule, "ModelsSection");

const HELP_TITLES: Record<HelpTopic, string> = { vertex: "Connecting your own Google Cloud" };
const helpBodyModule = lazySection(modelModule, "SettingsHelpBody");

function CategoryContent({ category }: { category: SettingsCategory }) {
  switch (category) {
    case "general":
      return (
        <>
          <GeneralProfileSection />
          <YourCountry />
        </>
      );
    case "account":
      return <AccountSection />;
    case "appearance":
      return <AppearanceSection />;
    case "notifications":
      return <NotificationsSection />;
    case "data":
      return <DataCollectionSection />;
    case "usage":
      return <UsageSection />;
    case "apikeys":
      return <ApiKeysSection />;
    case "models":
      return <ModelsSection />;
    case "debug":
      return <DebugLogView />;
  }
}

function useWindowWidth(): number {
  const [width, setWidth] = useState(() => window.innerWidth);
  useEffect(() => {
    const onResize = () => setWidth(window.innerWidth);
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return width;
}

export interface SettingsDialogProps {
  initialCategory?: SettingsCategory;
  onClose: () => void;
}

export default function SettingsDialog({ initialCategory, onClose }: SettingsDialogProps) {
  const [category, setCategory] = useState(() => openingCategory(initialCategory));
  const signedIn = useAuthStore((s) => s.user !== null);
  const helpTopic = useSettingsHelpStore((s) => s.topic);
  const widths = settingsWidths(useWindowWidth(), helpTopic !== null);

  useEffect(() => () => useSettingsHelpStore.getState().close(), []);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !event.defaultPrevented) onClose();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [onClose]);

  const choose = (next: SettingsCategory) => {
    rememberCategory(next);
    if (next !== category) useSettingsHelpStore.getState().close();
    setCategory(next);
  };
  const signedOutText = signedIn ? undefined : SIGNED_OUT_TEXT[category];

  return (
    <div
      className="settings-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        className="settings-dialog"
        role="dialog"
        aria-modal="true"
        aria-label="Settings"
        data-testid="settings-dialog"
        style={{ width: widths.dialog, transform: `translateX(${widths.dialogShift}px)` }}
      >
        <nav className="settings-nav">
          <h2 className="settings-nav__title">Settings</h2>
          {SETTINGS_GROUPS.map((group) => (
            <div key={group.header} className="settings-nav__group">
              <div className="settings-nav__header">{group.header}</div>
              {group.items.map((item) => (
                <button
                  key={item.id}
                  type="button"
                  className={`settings-nav__item${item.id === category ? " is-current" : ""}`}
                  aria-current={item.id === category ? "page" : undefined}
                  data-category={item.id}
                  onClick={() => choose(item.id)}
                >
                  <Icon name={item.icon} size={15} />
                  {item.label}
                </button>
              ))}
            </div>
          ))}
        </nav>
        <div className="settings-content" data-category={category}>
          <button type="button" className="settings-close" aria-label="Close" onClick={onClose}>
            <Icon name="x" size={16} />
          </button>
          {signedOutText ? (
            <p className="settings-empty">{signedOutText}</p>
          ) : (
            <Suspense fallback={<div className="settings-loading" />}>
              <CategoryContent key={category} category={category} />
            </Suspense>
          )}
        </div>
      </div>
      {helpTopic && (
        <aside
          className="settings-help"
          aria-label={HELP_TITLES[helpTopic]}
          style={{ width: widths.help, transform: `translateX(${widths.helpOffset}px)` }}
        >
          <div className="settings-help__header">
            <h3>{HELP_TITLES[helpTopic]}</h3>
            <button
              type="button"
              className="settings-close"
              aria-label="Close help"
              onClick={() => useSettingsHelpStore.getState().close()}
            >
              <Icon name="x" size={16} />
            </button>
          </div>
          <div className="settings-help__body">
            <Suspense fallback={null}>
              <HelpBody topic={helpTopic} />
            </Suspense>
          </div>
        </aside>
      )}
    </div>
  );
}

function HelpBody({ topic }: { topic: HelpTopic }) {
  const Body = helpBodyModule as unknown as ComponentType<{ topic: HelpTopic }>;
  return <Body topic={topic} />;
}
