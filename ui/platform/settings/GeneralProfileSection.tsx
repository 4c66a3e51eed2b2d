// The profile fields at the top of "General": saved when a field loses focus,
// the username only once the platform says it is free.
import { useEffect } from "react";
import { useAuthStore } from "../authStore";
import type { UserRecord } from "../user";
import { useProfileDraftStore, useUsernameCheckStore } from "./accountStores";
import {
  SHORT_FIELD_MAX,
  USERNAME_MAX,
  WORK_MAX,
  startValues,
  type ProfileValues,
} from "./profileRules";
import "./account.css";

const HINTS = {
  checking: { text: "Checking...", tone: "" },
  invalid: { text: "Only letters, numbers, . and _ (max 17)", tone: "error" },
  taken: { text: "Username is already taken", tone: "error" },
  available: { text: "Available", tone: "success" },
} as const;

function ProfileForm({ user }: { user: UserRecord }) {
  // Edits live in the profile drafts: a failed save keeps them for the next time the settings open.
  const edits = useProfileDraftStore((state) => (state.userId === user.id ? state.edits : null));
  const values = { ...startValues(user), ...edits };
  const error = useProfileDraftStore((state) => state.error);
  const status = useUsernameCheckStore((state) => state.status);
  useEffect(() => {
    // An unsaved username is checked again, so that leaving it can save it.
    const typed = useProfileDraftStore.getState().shown(user).username;
    if (typed !== (user.username ?? ""))
      useUsernameCheckStore.getState().typed(typed, user.username ?? "");
    return () => useUsernameCheckStore.getState().reset();
  }, [user]);

  const field = (key: keyof ProfileValues, label: string, max: number, placeholder?: string) => {
    const isUsername = key === "username";
    const hint = isUsername && status !== "idle" ? HINTS[status] : null;
    return (
      <label className="account-field">
        <span className="account-field__label">{label}</span>
        <input
          className={`account-input${hint?.tone ? ` is-${hint.tone}` : ""}`}
          name={key}
          value={values[key]}
          maxLength={max}
          placeholder={placeholder}
          spellCheck={!isUsername}
          aria-invalid={hint?.tone === "error"}
          onChange={(event) => useProfileDraftStore.getState().edit(user, key, event.target.value)}
          onBlur={() => useProfileDraftStore.getState().leave(user, key)}
        />
        {hint && (
          <span className={`account-hint${hint.tone ? ` account-hint--${hint.tone}` : ""}`}>
            {hint.text}
          </span>
        )}
      </label>
    );
  };

  return (
    <section className="account-card account-profile" aria-label="Profile">
      {field("username", "Username", USERNAME_MAX)}
      {field("full_name", "Full Name", SHORT_FIELD_MAX)}
      {field("norb_calling", "What should NORB call you?", SHORT_FIELD_MAX)}
      {field(
        "work_description",
        "What best describes your work?",
        WORK_MAX,
        "e.g. Software engineer, Designer, Student...",
      )}
      {error !== null && (
        <p className="account-hint account-hint--error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}

export function GeneralProfileSection() {
  const user = useAuthStore((state) => state.user);
  if (user === null) return null;
  return <ProfileForm key={user.id} user={user} />;
}
