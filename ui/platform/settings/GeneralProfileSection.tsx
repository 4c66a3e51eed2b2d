// The profile fields at the top of "General": saved when a field loses focus,
// the username only once the platform says it is free.
import { useEffect, useState } from "react";
import { accountApi } from "../api";
import { useAuthStore } from "../authStore";
import type { UserRecord } from "../user";
import { useUsernameCheckStore } from "./accountStores";
import {
  SHORT_FIELD_MAX,
  USERNAME_MAX,
  WORK_MAX,
  profileUpdate,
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

async function save(values: ProfileValues, user: UserRecord, usernameAvailable: boolean) {
  const update = profileUpdate(values, user, usernameAvailable);
  if (update === null) return;
  try {
    await accountApi.updateProfile(update);
    if (update.username !== undefined) useUsernameCheckStore.getState().reset();
    await useAuthStore.getState().refreshUser();
  } catch {
    // the field keeps what was typed; the next blur tries again
  }
}

function ProfileForm({ user }: { user: UserRecord }) {
  const [values, setValues] = useState<ProfileValues>(() => startValues(user));
  const status = useUsernameCheckStore((state) => state.status);
  const typed = useUsernameCheckStore((state) => state.typed);
  useEffect(() => () => useUsernameCheckStore.getState().reset(), []);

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
          onChange={(event) => {
            const next = { ...values, [key]: event.target.value };
            setValues(next);
            if (isUsername) typed(event.target.value, user.username ?? "");
          }}
          onBlur={() => {
            const available = useUsernameCheckStore.getState().status === "available";
            if (isUsername && !available) return;
            void save(values, user, available);
          }}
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
    </section>
  );
}

export function GeneralProfileSection() {
  const user = useAuthStore((state) => state.user);
  if (user === null) return null;
  return <ProfileForm key={user.id} user={user} />;
}
