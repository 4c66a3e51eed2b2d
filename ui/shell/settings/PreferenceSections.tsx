// The dialog's own sections: the user's country, appearance and notifications.
import { useEffect, useRef, useState } from "react";
import { useConversationStore } from "../../conversation/conversationStore";
import {
  sendSetTestliveQuality,
  sendUserContext,
  TESTLIVE_QUALITY_KEY,
  type TestliveQuality,
} from "../../engine/outbound";
import { readKey, writeKey } from "../../platform/storage";
import {
  DEFAULT_DEV_LAYOUT,
  useDevLayoutStore,
  type DevLayout,
} from "../../workspace/devLayoutStore";
import { useCountryStore } from "../countryStore";
import { ensureNotificationPermission, sendTestNotification } from "../desktopNotifications";
import { useNotificationPrefsStore, type NotificationPrefs } from "../notificationPrefsStore";
import { usePreferenceStore, type ThinkingDisplay } from "../preferenceStore";
import { useThemeStore, type ThemeChoice } from "../themeStore";
import { CountryPicker } from "./CountryPicker";
import { SettingsBlock, SwitchRow } from "./SettingsControls";

export function YourCountry() {
  const countryCode = useCountryStore((s) => s.countryCode);
  const shareCountry = useCountryStore((s) => s.shareCountry);
  return (
    <SettingsBlock
      title="Your country"
      description="Auto-detected from your device. Change it if it's wrong — it helps the AI tailor its suggestions to where you are."
    >
      <SwitchRow
        label="Share my country with AI agents"
        description="When on, the agents know your country. When off, it's never sent to them."
        checked={shareCountry}
        onChange={(on) => {
          useCountryStore.getState().setShareCountry(on);
          sendUserContext();
        }}
      />
      <CountryPicker
        value={countryCode}
        disabled={!shareCountry}
        onChoose={(code) => {
          useCountryStore.getState().setCountry(code);
          sendUserContext();
        }}
      />
    </SettingsBlock>
  );
}

const THEMES: ReadonlyArray<{ id: ThemeChoice; label: string }> = [
  { id: "system", label: "System" },
  { id: "dark", label: "Dark" },
  { id: "light", label: "Light" },
];

const THINKING: ReadonlyArray<{ id: ThinkingDisplay; label: string; lines: number }> = [
  { id: "minimal", label: "Minimal", lines: 1 },
  { id: "focused", label: "Focused", lines: 2 },
  { id: "full", label: "Full", lines: 4 },
];

const QUALITIES: ReadonlyArray<{ id: TestliveQuality; label: string; note: string }> = [
  { id: "low", label: "Low", note: "Softer picture, lightest on your computer" },
  { id: "standard", label: "Standard", note: "Sharp at normal window size" },
  { id: "high", label: "High", note: "Crispest picture, heaviest while watching" },
];

// "Default" goes on whichever layout an unset choice gives.
const LAYOUTS: ReadonlyArray<{ id: DevLayout; label: string; caption?: string }> = [
  { id: "dock", label: "Dev Dock" },
  { id: "stream", label: "Activity Stream", caption: "Dev Layout" },
];

function readQuality(): TestliveQuality {
  const stored = readKey(TESTLIVE_QUALITY_KEY);
  return stored === "low" || stored === "high" ? stored : "standard";
}

function ThemePreview({ theme }: { theme: ThemeChoice }) {
  return (
    <span className={`theme-preview is-${theme}`} aria-hidden="true">
      <span className="theme-preview__sidebar" />
      <span className="theme-preview__main">
        <span className="theme-preview__line" />
        <span className="theme-preview__line is-short" />
        <span className="theme-preview__accent" />
      </span>
    </span>
  );
}

export function AppearanceSection() {
  const theme = useThemeStore((s) => s.theme);
  const uiFlash = usePreferenceStore((s) => s.uiFlash);
  const showContextMeter = usePreferenceStore((s) => s.showContextMeter);
  const replySuggestions = usePreferenceStore((s) => s.replySuggestions);
  const thinkingDisplay = usePreferenceStore((s) => s.thinkingDisplay);
  const layout = useDevLayoutStore((s) => s.layout);
  const [quality, setQuality] = useState(readQuality);
  const preferences = usePreferenceStore.getState();

  return (
    <>
      <SettingsBlock title="App Appearance">
        <div className="settings-tiles is-four" role="radiogroup" aria-label="Theme">
          {THEMES.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="radio"
              aria-checked={theme === entry.id}
              className={`settings-tile${theme === entry.id ? " is-current" : ""}`}
              data-theme-choice={entry.id}
              onClick={() => useThemeStore.getState().setTheme(entry.id)}
            >
              <ThemePreview theme={entry.id} />
              <span className="settings-tile__label">{entry.label}</span>
            </button>
          ))}
          <div className="settings-tile is-disabled" aria-disabled="true">
            <span className="theme-preview is-platform" aria-hidden="true">
              <span className="settings-tile__overlay">Coming soon</span>
            </span>
            <span className="settings-tile__label">Platform</span>
            <span className="settings-tile__note">
              Not available in <strong>Pre-Alpha</strong>
            </span>
          </div>
        </div>
      </SettingsBlock>
      <SettingsBlock title="Display">
        <SwitchRow
          label="Subtle UI Flash"
          description="A faint background pulse plays when the layout shifts — sidebars collapsing or expanding, project switches, and similar transitions."
          checked={uiFlash}
          onChange={preferences.setUiFlash}
        />
        <SwitchRow
          label="Show context meter"
          description="A small bar showing how full each agent's context is before it compacts — under the chat input (Main), and under the right sidebar while the Dev agent runs."
          checked={showContextMeter}
          onChange={preferences.setShowContextMeter}
        />
        <SwitchRow
          label="Reply suggestions"
          description="After the agent responds, a suggested reply appears as gray text in the chat input — press Tab to use it. Each suggestion uses a tiny amount of your AI usage."
          checked={replySuggestions}
          onChange={(on) => {
            preferences.setReplySuggestions(on);
            if (!on) useConversationStore.getState().setReplySuggestion(null);
            sendUserContext();
          }}
        />
      </SettingsBlock>
      <SettingsBlock
        title="Thinking Display"
        description="How much of the agents' reasoning is shown in chat while they think."
      >
        <div className="settings-tiles is-three" role="radiogroup" aria-label="Thinking Display">
          {THINKING.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="radio"
              aria-checked={thinkingDisplay === entry.id}
              className={`settings-tile${thinkingDisplay === entry.id ? " is-current" : ""}`}
              onClick={() => preferences.setThinkingDisplay(entry.id)}
            >
              <span className="thinking-preview" aria-hidden="true">
                {Array.from({ length: entry.lines }, (_, i) => (
                  <span
                    key={i}
                    className="thinking-preview__line"
                    style={{ animationDelay: `${i * 0.25}s` }}
                  />
                ))}
              </span>
              <span className="settings-tile__label">{entry.label}</span>
            </button>
          ))}
        </div>
      </SettingsBlock>
      <SettingsBlock
        title="Testing View Quality"
        description="How sharp the live browser streams look in the testing window — the window that opens while agents test your app (pictured). Higher quality uses a bit more of your computer while you watch; nothing extra is billed."
      >
        <div className="quality-choice">
          <div
            className="quality-choice__options"
            role="radiogroup"
            aria-label="Testing View Quality"
          >
            {QUALITIES.map((entry) => (
              <button
                key={entry.id}
                type="button"
                role="radio"
                aria-checked={quality === entry.id}
                className={`quality-option${quality === entry.id ? " is-current" : ""}`}
                onClick={() => {
                  writeKey(TESTLIVE_QUALITY_KEY, entry.id);
                  setQuality(entry.id);
                  sendSetTestliveQuality(entry.id);
                }}
              >
                <span className="quality-option__label">{entry.label}</span>
                <span className="quality-option__note">{entry.note}</span>
              </button>
            ))}
          </div>
          <div className={`testing-mock is-${quality}`} aria-hidden="true">
            <span className="testing-mock__bar" />
            <span className="testing-mock__page">
              <span className="testing-mock__block" />
              <span className="testing-mock__block is-wide" />
              <span className="testing-mock__block" />
            </span>
          </div>
        </div>
      </SettingsBlock>
      <SettingsBlock
        title="Developer Agent Layout"
        description="Choose how the Developer Agent displays its work. The dock appears at the bottom of the screen with tabs. Activity Stream (aka Dev Layout) replaces the right sidebar with a live feed of the agent's actions while it works."
      >
        <div
          className="settings-tiles is-two"
          role="radiogroup"
          aria-label="Developer Agent Layout"
        >
          {LAYOUTS.map((entry) => (
            <button
              key={entry.id}
              type="button"
              role="radio"
              aria-checked={layout === entry.id}
              className={`settings-tile${layout === entry.id ? " is-current" : ""}`}
              onClick={() => useDevLayoutStore.getState().setLayout(entry.id)}
            >
              <span className={`layout-preview is-${entry.id}`} aria-hidden="true">
                <span className="layout-preview__main" />
                <span className="layout-preview__panel" />
              </span>
              {entry.id === DEFAULT_DEV_LAYOUT && (
                <span className="settings-tile__badge">Default</span>
              )}
              <span className="settings-tile__label">{entry.label}</span>
              {entry.caption && <span className="settings-tile__note">{entry.caption}</span>}
            </button>
          ))}
        </div>
      </SettingsBlock>
    </>
  );
}

const TEST_RESULT_MS = 4000;

function TestNotificationButton() {
  const [result, setResult] = useState<"sent" | "denied" | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return (
    <div className="test-notification">
      <button
        type="button"
        className="settings-button"
        onClick={() => {
          void sendTestNotification().then((sent) => {
            setResult(sent ? "sent" : "denied");
            clearTimeout(timer.current);
            timer.current = setTimeout(() => setResult(null), TEST_RESULT_MS);
          });
        }}
      >
        Send a test notification
      </button>
      {result && (
        <span className={`test-notification__result is-${result}`} role="status">
          {result === "sent"
            ? "Sent — check your notifications."
            : "Allow notifications for NORB in your OS settings."}
        </span>
      )}
    </div>
  );
}

export function NotificationsSection() {
  const prefs = useNotificationPrefsStore();
  const set = (key: keyof NotificationPrefs, value: boolean) => {
    useNotificationPrefsStore.getState().set(key, value);
    if (value && (key === "agentDone" || key === "support")) void ensureNotificationPermission();
  };
  return (
    <>
      <SettingsBlock
        title="Desktop Notifications"
        description="Notifications appear only when NORB isn’t the focused window."
      >
        <TestNotificationButton />
        <SwitchRow
          label="Agent finished"
          description="Notify me when the Main or Developer agent finishes — the message shows the agent’s response (and, for the Developer agent, which step was completed)."
          checked={prefs.agentDone}
          onChange={(on) => set("agentDone", on)}
        />
        <SwitchRow
          label="NORB Support"
          description="Notify me about my NORB Support chats. Turn this off to silence all support notifications at once."
          checked={prefs.support}
          onChange={(on) => set("support", on)}
        />
        {prefs.support && (
          <>
            <SwitchRow
              nested
              label="New support messages"
              description="Notify me when the support team replies in one of my chats."
              checked={prefs.supportMessages}
              onChange={(on) => set("supportMessages", on)}
            />
            <SwitchRow
              nested
              label="Chat status changes"
              description="Notify me when a support chat changes status — set to pending, ended, or resumed by the team."
              checked={prefs.supportStatus}
              onChange={(on) => set("supportStatus", on)}
            />
          </>
        )}
      </SettingsBlock>
      <SettingsBlock
        title="Email Notifications"
        description="Get emailed about your NORB Support chats at your account email — useful for replies that arrive while NORB is closed."
      >
        <SwitchRow
          label="NORB Support"
          description="Email me about my NORB Support chats. Turn this off to silence all support emails at once."
          checked={prefs.emailSupport}
          onChange={(on) => set("emailSupport", on)}
        />
        {prefs.emailSupport && (
          <>
            <SwitchRow
              nested
              label="Support responses"
              description="Email me when the support team replies in one of my chats."
              checked={prefs.emailSupportMessages}
              onChange={(on) => set("emailSupportMessages", on)}
            />
            <SwitchRow
              nested
              label="Chat status changes"
              description="Email me when a support chat changes status — set to pending, ended, or resumed by the team."
              checked={prefs.emailSupportStatus}
              onChange={(on) => set("emailSupportStatus", on)}
            />
          </>
        )}
      </SettingsBlock>
    </>
  );
}
