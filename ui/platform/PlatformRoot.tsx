import { AuthModal } from "./AuthModal";
import { DeployFixDialog } from "./DeployFixDialog";
import { useAuthStore } from "./authStore";
import { MfaModal } from "./MfaModal";
import { ProjectDialogs } from "./ProjectDialogs";
import { useProjectDialogStore } from "./projectDialogStore";
import { setShellDialogs } from "../shell/shellDialogs";
import { useEffect } from "react";
import "./platform.css";

/** The account and project modals that are open; the main window mounts it once. */
export function PlatformRoot() {
  const showAuthModal = useAuthStore((state) => state.showAuthModal);
  const mfaPending = useAuthStore((state) => state.mfaChallenge !== null);
  useEffect(() => {
    setShellDialogs({ openCreateProject: () => useProjectDialogStore.getState().openCreate() });
  }, []);
  return (
    <>
      <ProjectDialogs />
      {/* Sign-in goes over the fix dialog: a fix link may need one to get through. */}
      <DeployFixDialog />
      {showAuthModal && <AuthModal />}
      {mfaPending && <MfaModal />}
    </>
  );
}
