// "Data Collection": the two consent switches, saved one field at a time; a
// failed save puts the switches back and says why.
import { useEffect } from "react";
import { invoke } from "../../shell/host";
import { WEBSITE_BASE_URL } from "../config";
import { useConsentStore, type ConsentField } from "./accountStores";
import "./account.css";

function openLegal(path: string) {
  invoke("open_in_browser", { url: `${WEBSITE_BASE_URL}${path}` }).catch(() => undefined);
}

function Skeleton() {
  return (
    <div className="account-skeleton" aria-busy="true" aria-label="Loading">
      <span className="account-skeleton__title" />
      {[0, 1, 2, 3].map((i) => (
        <span key={i} className="account-skeleton__line" />
      ))}
      {[0, 1].map((i) => (
        <span key={i} className="account-skeleton__row">
          <span className="account-skeleton__line" />
          <span className="account-skeleton__toggle" />
        </span>
      ))}
    </div>
  );
}

const ROWS: Array<{ field: ConsentField; title: string; text: string }> = [
  {
    field: "capture_consent",
    title: "Capture my prompts & responses",
    text: "Lets NORB store your AI conversations for model improvement. You can turn this off anytime — when you do, your prior captures are deleted within 24 hours.",
  },
  {
    field: "retain_after_deletion",
    title: "Keep content after account deletion",
    text: "If you delete your account, retain the captured content anonymously as training data (your identity is removed). If off, all your captures are deleted with your account.",
  },
];

export function DataCollectionSection() {
  const { values, loading, loadError, saving, saveError, flip } = useConsentStore();
  useEffect(() => {
    void useConsentStore.getState().load();
  }, []);
  if (loading || (values === null && loadError === null)) return <Skeleton />;
  if (values === null) {
    return (
      <p className="account-hint account-hint--error" role="alert">
        {loadError}
      </p>
    );
  }
  return (
    <section className="account-card" aria-label="Data Collection">
      <h3 className="account-card__title">Data Collection</h3>
      <p className="account-text">
        When “Collect prompts &amp; responses” is on, NORB stores the prompts you send and the AI’s
        responses to help improve our models. Obvious secrets (emails, API keys, and phone numbers)
        are removed automatically before storage, but your text may still contain other personal
        context. Collection is <strong>off by default</strong> and only happens while the toggle
        below is on; turn it off and we delete your prior captures within 24 hours. For full
        details, see the NORB{" "}
        <button
          type="button"
          className="account-link"
          onClick={() => openLegal("/legal/consumer-terms")}
        >
          Consumer Terms
        </button>{" "}
        and{" "}
        <button
          type="button"
          className="account-link"
          onClick={() => openLegal("/legal/acceptable-use")}
        >
          Acceptable Use Policy
        </button>
        .
      </p>
      {ROWS.map((row) => (
        <div key={row.field} className="account-row account-row--switch">
          <span className="account-row__text">
            <strong>{row.title}</strong>
            <span className="account-hint">{row.text}</span>
          </span>
          <button
            type="button"
            role="switch"
            aria-checked={values[row.field]}
            aria-label={row.title}
            className={`account-switch${values[row.field] ? " is-on" : ""}${saving === row.field ? " is-saving" : ""}`}
            disabled={saving !== null}
            onClick={() => void flip(row.field)}
          >
            <span className="account-switch__knob" />
          </button>
        </div>
      ))}
      {saveError && (
        <p className="account-hint account-hint--error" role="alert">
          {saveError}
        </p>
      )}
    </section>
  );
}
