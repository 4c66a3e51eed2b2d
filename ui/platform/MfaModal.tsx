import { Lock } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { reconnectWithNewToken } from "../engine/engineLink";
import { useAuthStore } from "./authStore";
import { Modal, useModalExit } from "./Modal";

/** The second sign-in step: a code from the authenticator app or a recovery code. */
export function MfaModal() {
  const verifyMfa = useAuthStore((state) => state.verifyMfa);
  const cancelMfa = useAuthStore((state) => state.cancelMfa);
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [verifying, setVerifying] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const succeeded = useRef(false);
  const { closing, close } = useModalExit(() => {
    if (!succeeded.current) cancelMfa();
  });

  useEffect(() => field.current?.focus(), []);

  const submit = async () => {
    const trimmed = code.trim();
    if (verifying || trimmed === "") return;
    setVerifying(true);
    setError(null);
    const result = await verifyMfa(trimmed);
    if (result.ok) {
      succeeded.current = true;
      reconnectWithNewToken();
      close();
      return;
    }
    setVerifying(false);
    setError(result.error || "Verification failed.");
    setTimeout(() => field.current?.select(), 0);
  };

  return (
    <Modal closing={closing} label="Two-factor authentication">
      <Lock size={28} aria-hidden />
      <h2 className="platform-modal__title">Two-factor authentication</h2>
      <p className="platform-modal__text">
        Enter the 6-digit code from your authenticator app, or a recovery code.
      </p>
      <input
        ref={field}
        className="platform-modal__field"
        inputMode="numeric"
        autoComplete="one-time-code"
        spellCheck={false}
        placeholder="123456"
        value={code}
        disabled={verifying}
        onChange={(event) => {
          setCode(event.target.value);
          setError(null);
        }}
        onKeyDown={(event) => {
          if (event.key === "Enter") void submit();
        }}
      />
      {error !== null && (
        <p className="platform-modal__error" role="alert">
          {error}
        </p>
      )}
      <div className="platform-modal__actions">
        <button
          type="button"
          className="is-primary"
          disabled={verifying || code.trim() === ""}
          onClick={() => void submit()}
        >
          {verifying ? "Verifying…" : "Verify"}
        </button>
        <button type="button" disabled={verifying} onClick={close}>
          Cancel
        </button>
      </div>
    </Modal>
  );
}
