// "Account": the photo, e-mail and password, the signed-in devices and the
// deletion of the account.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Icon } from "../../shell/icons";
import { useSettingsOpenStore } from "../../shell/settings/SettingsHost";
import { accountApi } from "../api";
import { useAuthStore } from "../authStore";
import { avatarSrc } from "../config";
import { Modal, useModalExit } from "../Modal";
import type { UserRecord } from "../user";
import { useDevicesStore, type DeviceSession } from "./accountStores";
import "./account.css";

export const PHOTO_TYPES = ["image/jpeg", "image/png", "image/gif"];
export const PHOTO_MAX_BYTES = 1024 * 1024;

const errorText = (error: unknown, fallback: string) =>
  error instanceof Error && error.message !== "" ? error.message : fallback;

const localDate = (value: string | undefined) => {
  const ms = value ? Date.parse(value) : NaN;
  return Number.isNaN(ms) ? "—" : new Date(ms).toLocaleDateString();
};

/** Why a chosen photo cannot be used, or null. */
export function photoProblem(file: { type: string; size: number }): string | null {
  if (!PHOTO_TYPES.includes(file.type)) return "Use a JPG, PNG, or GIF.";
  if (file.size > PHOTO_MAX_BYTES) return "Image must be 1 MB or smaller.";
  return null;
}

function readDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(new Error("unreadable"));
    reader.readAsDataURL(file);
  });
}

function Photo({ user }: { user: UserRecord }) {
  const [busy, setBusy] = useState<"upload" | "remove" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const picker = useRef<HTMLInputElement>(null);
  const src = avatarSrc(user.avatar_url);
  const letter = (user.email ?? "U").charAt(0).toUpperCase() || "U";

  const upload = async (file: File) => {
    setError(null);
    const problem = photoProblem(file);
    if (problem) return setError(problem);
    let dataUrl: string;
    try {
      dataUrl = await readDataUrl(file);
    } catch {
      return setError("Could not read the image.");
    }
    setBusy("upload");
    try {
      const answer = await accountApi.uploadAvatar(dataUrl, file.type);
      useAuthStore.setState({ user: answer.user });
    } catch (e) {
      setError(errorText(e, "Upload failed."));
    } finally {
      setBusy(null);
    }
  };

  const remove = async () => {
    setError(null);
    setBusy("remove");
    try {
      const answer = await accountApi.deleteAvatar();
      useAuthStore.setState({ user: answer.user });
    } catch (e) {
      setError(errorText(e, "Could not remove the photo."));
    } finally {
      setBusy(null);
    }
  };

  return (
    <div className="account-photo">
      <button
        type="button"
        className="account-photo__avatar"
        title="Upload photo"
        disabled={busy !== null}
        onClick={() => picker.current?.click()}
      >
        {src ? <img src={src} alt="" /> : <span>{letter}</span>}
        <span className="account-photo__overlay">
          <Icon name="camera" size={16} />
        </span>
      </button>
      <div className="account-photo__side">
        <div className="account-photo__buttons">
          <button
            type="button"
            className="account-button"
            disabled={busy !== null}
            onClick={() => picker.current?.click()}
          >
            <Icon name="upload-cloud" size={14} />
            {busy === "upload" ? "Saving…" : "Upload photo"}
          </button>
          {src && (
            <button
              type="button"
              className="account-button"
              disabled={busy !== null}
              onClick={() => void remove()}
            >
              Remove
            </button>
          )}
        </div>
        <span className="account-hint">JPG, PNG or GIF. 1MB max.</span>
        {error && <span className="account-hint account-hint--error">{error}</span>}
      </div>
      <input
        ref={picker}
        type="file"
        hidden
        accept={PHOTO_TYPES.join(",")}
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = "";
          if (file) void upload(file);
        }}
      />
    </div>
  );
}

/** A dialog of the account section: closes on "Cancel" or a backdrop click. */
function AccountDialog({
  title,
  onClosed,
  children,
}: {
  title: string;
  onClosed: () => void;
  children: (close: () => void) => ReactNode;
}) {
  const { closing, close } = useModalExit(onClosed);
  return (
    <Modal closing={closing} onBackdrop={close} label={title}>
      <h2 className="platform-modal__title">{title}</h2>
      {children(close)}
    </Modal>
  );
}

function DialogField(props: {
  label: string;
  type: string;
  value: string;
  placeholder: string;
  autoFocus?: boolean;
  onChange: (value: string) => void;
}) {
  return (
    <label className="account-field">
      <span className="account-field__label">{props.label}</span>
      <input
        className="account-input"
        type={props.type}
        value={props.value}
        placeholder={props.placeholder}
        autoFocus={props.autoFocus}
        onChange={(event) => props.onChange(event.target.value)}
      />
    </label>
  );
}

function DialogActions(props: {
  error: string | null;
  busy: boolean;
  action: string;
  busyText: string;
  danger?: boolean;
  onCancel: () => void;
}) {
  return (
    <>
      {props.error && <p className="platform-modal__error">{props.error}</p>}
      <div className="platform-modal__actions">
        <button type="button" onClick={props.onCancel}>
          Cancel
        </button>
        <button
          type="submit"
          className={props.danger ? "is-danger" : "is-primary"}
          disabled={props.busy}
        >
          {props.busy ? props.busyText : props.action}
        </button>
      </div>
    </>
  );
}

function EmailDialog({ current, onClosed }: { current: string; onClosed: () => void }) {
  const [email, setEmail] = useState(current);
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  return (
    <AccountDialog title="Change Email" onClosed={onClosed}>
      {(close) => (
        <form
          className="account-dialog"
          onSubmit={async (event) => {
            event.preventDefault();
            if (busy) return;
            if (email.trim() === "" || !email.includes("@")) {
              return setError("Please enter a valid email");
            }
            if (password === "") return setError("Please enter your password");
            setBusy(true);
            try {
              await accountApi.updateEmail(email.trim(), password);
              await useAuthStore.getState().refreshUser();
              setPassword("");
              close();
            } catch (e) {
              setError(errorText(e, "Failed to update email"));
            } finally {
              setBusy(false);
            }
          }}
        >
          <DialogField
            label="New email"
            type="email"
            value={email}
            placeholder="Enter new email"
            autoFocus
            onChange={(v) => {
              setEmail(v);
              setError(null);
            }}
          />
          <DialogField
            label="Current password"
            type="password"
            value={password}
            placeholder="Enter your password to confirm"
            onChange={(v) => {
              setPassword(v);
              setError(null);
            }}
          />
          <DialogActions
            error={error}
            busy={busy}
            action="Save changes"
            busyText="Saving..."
            onCancel={close}
          />
        </form>
      )}
    </AccountDialog>
  );
}

function PasswordDialog({ onClosed }: { onClosed: () => void }) {
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirm, setConfirm] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [done, setDone] = useState(false);
  const closeRef = useRef<() => void>(() => undefined);
  useEffect(() => {
    if (!done) return;
    const timer = setTimeout(() => closeRef.current(), 1500);
    return () => clearTimeout(timer);
  }, [done]);
  const edit = (set: (v: string) => void) => (v: string) => {
    set(v);
    setError(null);
  };
  return (
    <AccountDialog title="Change Password" onClosed={onClosed}>
      {(close) => {
        closeRef.current = close;
        if (done) {
          return (
            <div className="account-dialog__done">
              <Icon name="check" size={28} className="account-dialog__check" />
              <p>Password updated successfully</p>
            </div>
          );
        }
        return (
          <form
            className="account-dialog"
            onSubmit={async (event) => {
              event.preventDefault();
              if (busy) return;
              if (current === "") return setError("Please enter your current password");
              if (next.length < 6) return setError("New password must be at least 6 characters");
              if (confirm !== next) return setError("Passwords do not match");
              setBusy(true);
              try {
                await accountApi.updatePassword(current, next);
                setDone(true);
              } catch (e) {
                setError(errorText(e, "Failed to update password"));
              } finally {
                setBusy(false);
              }
            }}
          >
            <DialogField
              label="Current password"
              type="password"
              value={current}
              placeholder="Enter current password"
              autoFocus
              onChange={edit(setCurrent)}
            />
            <DialogField
              label="New password"
              type="password"
              value={next}
              placeholder="Minimum 6 characters"
              onChange={edit(setNext)}
            />
            <DialogField
              label="Confirm new password"
              type="password"
              value={confirm}
              placeholder="Re-enter new password"
              onChange={edit(setConfirm)}
            />
            <DialogActions
              error={error}
              busy={busy}
              action="Update password"
              busyText="Saving..."
              onCancel={close}
            />
          </form>
        );
      }}
    </AccountDialog>
  );
}

function DeleteDialog({ onClosed }: { onClosed: () => void }) {
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  return (
    <AccountDialog title="Delete Account" onClosed={onClosed}>
      {(close) => (
        <form
          className="account-dialog"
          onSubmit={async (event) => {
            event.preventDefault();
            if (busy) return;
            if (password === "") return setError("Please enter your password");
            setBusy(true);
            try {
              await accountApi.deleteAccount(password);
              useAuthStore.getState().clearAuth();
              useSettingsOpenStore.getState().close();
            } catch (e) {
              setError(errorText(e, "Failed to delete account"));
              setBusy(false);
            }
          }}
        >
          <p className="platform-modal__text">
            This will permanently delete your account and all data. This action cannot be undone.
          </p>
          <DialogField
            label="Enter your password to confirm"
            type="password"
            value={password}
            placeholder="Your password"
            autoFocus
            onChange={(v) => {
              setPassword(v);
              setError(null);
            }}
          />
          <DialogActions
            error={error}
            busy={busy}
            action="Delete Account"
            busyText="Deleting..."
            danger
            onCancel={close}
          />
        </form>
      )}
    </AccountDialog>
  );
}

interface Confirmation {
  title: string;
  text: string;
  confirm: string;
  run: () => Promise<void>;
}

function ConfirmDialog({ ask, onClosed }: { ask: Confirmation; onClosed: () => void }) {
  return (
    <AccountDialog title={ask.title} onClosed={onClosed}>
      {(close) => (
        <>
          <p className="platform-modal__text">{ask.text}</p>
          <div className="platform-modal__actions">
            <button type="button" onClick={close}>
              Cancel
            </button>
            <button
              type="button"
              className="is-danger"
              onClick={() => {
                close();
                void ask.run();
              }}
            >
              {ask.confirm}
            </button>
          </div>
        </>
      )}
    </AccountDialog>
  );
}

function DeviceRow({ session, onLogOut }: { session: DeviceSession; onLogOut: () => void }) {
  const revoking = useDevicesStore((state) => state.revoking === session.id);
  return (
    <tr>
      <td>
        <span className="account-device">
          <Icon name="monitor" size={14} />
          {session.device || "Unknown device"}
          {session.is_current && <span className="account-badge">This device</span>}
        </span>
      </td>
      <td>{session.ip || "—"}</td>
      <td>{session.is_current ? "Just now" : localDate(session.last_activity)}</td>
      <td className="account-devices__action">
        <button
          type="button"
          className="account-button account-button--small"
          disabled={session.is_current || revoking}
          onClick={onLogOut}
        >
          {revoking ? "Revoking..." : "Log out"}
        </button>
      </td>
    </tr>
  );
}

function Devices({ onConfirm }: { onConfirm: (ask: Confirmation) => void }) {
  const { sessions, loading, error, bulk } = useDevicesStore();
  useEffect(() => {
    void useDevicesStore.getState().load();
  }, []);
  const store = useDevicesStore.getState;
  let body: ReactNode;
  if (loading) body = <td colSpan={4}>Loading sessions...</td>;
  else if (sessions.length === 0 && error) {
    body = (
      <td colSpan={4} className="account-hint--error" role="alert">
        Could not load your devices: {error}
      </td>
    );
  } else if (sessions.length === 0) body = <td colSpan={4}>No active sessions</td>;
  return (
    <section className="account-card" aria-label="Active Devices">
      <h3 className="account-card__title">Active Devices</h3>
      <table className="account-devices">
        <thead>
          <tr>
            <th>Device</th>
            <th>IP</th>
            <th>Last Active</th>
            <th aria-label="Action" />
          </tr>
        </thead>
        <tbody>
          {body ? (
            <tr className="account-devices__note">{body}</tr>
          ) : (
            sessions.map((session) => (
              <DeviceRow
                key={session.id}
                session={session}
                onLogOut={() =>
                  onConfirm({
                    title: "Log out device",
                    text: "This device will be signed out and will need to log in again.",
                    confirm: "Log out",
                    run: () => store().revoke(session.id),
                  })
                }
              />
            ))
          )}
        </tbody>
      </table>
      <div className="account-devices__footer">
        <span className="account-hint">
          {sessions.length} active device{sessions.length === 1 ? "" : "s"}
        </span>
        <span className="account-devices__bulk">
          {sessions.length > 1 && (
            <button
              type="button"
              className="account-button"
              disabled={bulk !== null}
              onClick={() =>
                onConfirm({
                  title: "Log out other devices",
                  text: "All other devices will be signed out. Only your current session will remain active.",
                  confirm: "Log out others",
                  run: () => store().revokeOthers(),
                })
              }
            >
              {bulk === "others" ? "Logging out..." : "Log out all other devices"}
            </button>
          )}
          <button
            type="button"
            className="account-button account-button--danger"
            disabled={bulk !== null}
            onClick={() =>
              onConfirm({
                title: "Log out all devices",
                text: "You will be signed out of every device, including this one.",
                confirm: "Log out everywhere",
                run: () => store().revokeAll(),
              })
            }
          >
            Log out all devices
          </button>
        </span>
      </div>
    </section>
  );
}

type Dialog = "email" | "password" | "delete" | null;

export function AccountSection() {
  const user = useAuthStore((state) => state.user);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [ask, setAsk] = useState<Confirmation | null>(null);
  if (user === null) return null;
  const closeDialog = () => setDialog(null);
  return (
    <div className="account-section">
      <section className="account-card" aria-label="Profile">
        <h3 className="account-card__title">Profile</h3>
        <Photo user={user} />
      </section>
      <section className="account-card" aria-label="Account Info">
        <h3 className="account-card__title">Account Info</h3>
        <div className="account-row">
          <span className="account-row__label">Email</span>
          <span className="account-row__value">{user.email}</span>
          <button type="button" className="account-link" onClick={() => setDialog("email")}>
            Edit
          </button>
        </div>
        <div className="account-row">
          <span className="account-row__label">Password</span>
          <span className="account-row__value">••••••••</span>
          <button type="button" className="account-link" onClick={() => setDialog("password")}>
            Change
          </button>
        </div>
        <div className="account-row">
          <span className="account-row__label">Member Since</span>
          <span className="account-row__value">{localDate(user.created_at)}</span>
        </div>
      </section>
      <Devices onConfirm={setAsk} />
      <section className="account-card account-card--danger" aria-label="Danger Zone">
        <h3 className="account-card__title account-card__title--danger">Danger Zone</h3>
        <div className="account-row">
          <span className="account-row__text">
            <strong>Delete Account</strong>
            <span className="account-hint">Permanently delete your account and all data.</span>
          </span>
          <button
            type="button"
            className="account-button account-button--danger"
            onClick={() => setDialog("delete")}
          >
            Delete Account
          </button>
        </div>
      </section>
      {dialog === "email" && <EmailDialog current={user.email ?? ""} onClosed={closeDialog} />}
      {dialog === "password" && <PasswordDialog onClosed={closeDialog} />}
      {dialog === "delete" && <DeleteDialog onClosed={closeDialog} />}
      {ask && <ConfirmDialog ask={ask} onClosed={() => setAsk(null)} />}
    </div>
  );
}
