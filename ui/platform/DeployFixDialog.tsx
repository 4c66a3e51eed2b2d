// "Fix a failed deploy": opened by a `norb://fix` link; loads the deployment from the platform,
// finds the local project it came from and hands the failure to the agent.
import { AlertTriangle, FolderOpen, Loader2, Wrench } from "lucide-react";
import {
  appName,
  NOT_CONNECTED_TEXT,
  useDeployFixStore,
  type FixRequest,
} from "../workspace/deploy/deployFixStore";
import { useAuthStore } from "./authStore";
import { Modal } from "./Modal";
import "../workspace/deploy/deploy.css";

const TITLE = "Fix a failed deploy";

function ErrorBlock({ request }: { request: FixRequest }) {
  const message = request.deployment?.error_message?.trim();
  if (!message) return null;
  return <pre className="deploy-fix__error">{message}</pre>;
}

function Body({ request }: { request: FixRequest }) {
  const close = useDeployFixStore((s) => s.close);
  const fix = useDeployFixStore((s) => s.fix);
  const name = appName(request);
  const appLine = name ? <div className="deploy-fix__app">{name}</div> : null;
  const closeButton = (label = "Close") => (
    <button type="button" onClick={close}>
      {label}
    </button>
  );
  switch (request.stage) {
    case "signin":
      return (
        <>
          <p className="platform-modal__text">
            Sign in to your NORB account and we&apos;ll pick this up automatically.
          </p>
          <div className="platform-modal__actions">
            {closeButton()}
            <button
              type="button"
              className="is-primary"
              onClick={() => useAuthStore.getState().setShowAuthModal(true)}
            >
              Sign in
            </button>
          </div>
        </>
      );
    case "loading":
      return (
        <>
          {appLine}
          <p className="platform-modal__text deploy-fix__loading">
            <Loader2 className="tool-spinner" size={14} aria-hidden="true" /> Loading the
            deployment...
          </p>
          <div className="platform-modal__actions">{closeButton()}</div>
        </>
      );
    case "error":
      return (
        <>
          <p className="platform-modal__text">
            We couldn&apos;t load that deployment. It may have been deleted, or it belongs to a
            different account.
          </p>
          {request.error && <p className="platform-modal__error">{request.error}</p>}
          <div className="platform-modal__actions">{closeButton()}</div>
        </>
      );
    case "unconnected": {
      const retry = request.projectId;
      return (
        <>
          {appLine}
          <p className="platform-modal__text">{NOT_CONNECTED_TEXT}</p>
          <div className="platform-modal__actions">
            {closeButton()}
            <button
              type="button"
              className="is-primary"
              disabled={request.fixing === true}
              onClick={() => retry !== undefined && void fix(retry)}
            >
              {request.fixing ? "Connecting…" : "Try again"}
            </button>
          </div>
        </>
      );
    }
    case "ready": {
      const match = request.candidates[0];
      return (
        <>
          {appLine}
          <p className="platform-modal__text">
            The build failed. Open the project and the agent will start repairing it.
          </p>
          <ErrorBlock request={request} />
          <div className="platform-modal__actions">
            {closeButton("Not now")}
            <button
              type="button"
              className="is-primary"
              onClick={() => match && void fix(match.id)}
            >
              <Wrench size={14} aria-hidden="true" /> Open and fix
            </button>
          </div>
        </>
      );
    }
    case "choose":
      return (
        <>
          {appLine}
          <p className="platform-modal__text">
            The build failed. More than one project here matches <strong>&quot;{name}&quot;</strong>{" "}
            — pick the right one.
          </p>
          <ErrorBlock request={request} />
          <ul className="deploy-fix__choices">
            {request.candidates.map((project) => (
              <li key={project.id}>
                <button type="button" onClick={() => void fix(project.id)}>
                  <FolderOpen size={14} aria-hidden="true" />
                  <span className="deploy-fix__choice-name">{project.name}</span>
                  <span className="deploy-fix__choice-path">{project.path}</span>
                </button>
              </li>
            ))}
          </ul>
          <div className="platform-modal__actions">{closeButton()}</div>
        </>
      );
    case "unmatched":
      return (
        <>
          {appLine}
          <p className="platform-modal__text">
            The build failed, but no project on this computer matches{" "}
            <strong>&quot;{name}&quot;</strong>. Here&apos;s what went wrong.
          </p>
          <ErrorBlock request={request} />
          <div className="platform-modal__actions">{closeButton()}</div>
        </>
      );
  }
}

/** The dialog while a fix request is open. */
export function DeployFixDialog() {
  const request = useDeployFixStore((s) => s.request);
  const close = useDeployFixStore((s) => s.close);
  if (!request) return null;
  return (
    <Modal closing={false} onBackdrop={close} label={TITLE}>
      <div className="deploy-fix" data-stage={request.stage}>
        <h2 className="platform-modal__title">
          <AlertTriangle size={18} aria-hidden="true" /> {TITLE}
        </h2>
        <Body request={request} />
      </div>
    </Modal>
  );
}
