import { UserPlus } from "lucide-react";
import { useAuthStore } from "./authStore";
import { Modal, useModalExit } from "./Modal";
import { openWebsiteAuth } from "./session";

/** The not-signed-in notice with the way to the website's sign-in and sign-up pages. */
export function AuthModal() {
  const setShowAuthModal = useAuthStore((state) => state.setShowAuthModal);
  const { closing, close } = useModalExit(() => setShowAuthModal(false));
  const go = (page: "login" | "signup") => {
    openWebsiteAuth(page);
    close();
  };
  return (
    <Modal closing={closing} onBackdrop={close} label="You are not signed in!">
      <UserPlus size={32} aria-hidden />
      <h2 className="platform-modal__title">You are not signed in!</h2>
      <p className="platform-modal__text">Sign up or sign in to start building with NORB.</p>
      <div className="platform-modal__actions">
        <button type="button" onClick={() => go("signup")}>
          Sign Up
        </button>
        <button type="button" className="is-primary" onClick={() => go("login")}>
          Sign In
        </button>
        <button type="button" onClick={close}>
          Cancel
        </button>
      </div>
    </Modal>
  );
}
