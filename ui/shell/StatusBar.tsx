import { SubagentsButton } from "../workspace/dev/SubagentViews";
import { useDeployStore } from "../workspace/deployStore";
import { openDeployedUrl } from "../workspace/deploy/openAddress";
import { Icon } from "./icons";
import { StatusAnnouncer } from "./StatusAnnouncer";
import { toggleTerminalPanel, useTerminalShowing } from "./terminalToggle";

/** A deployment address as shown: without its "http://" or "https://". */
export function displayAddress(url: string): string {
  return url.replace(/^https?:\/\//i, "");
}

export function StatusBar() {
  const terminalShowing = useTerminalShowing();
  const deployUrl = useDeployStore((state) => state.lastDeploy?.url ?? null);
  const address = deployUrl ? displayAddress(deployUrl) : null;
  return (
    <footer className="status-bar" data-testid="status-bar">
      <StatusAnnouncer />
      <button
        type="button"
        className={`status-bar__button${terminalShowing ? " is-active" : ""}`}
        title="Toggle terminal (Ctrl+`)"
        onClick={toggleTerminalPanel}
      >
        <Icon name="terminal" size={12} />
        Terminal
      </button>
      <SubagentsButton />
      <div className="status-bar__spacer" />
      {deployUrl && address && (
        <button
          type="button"
          className="status-bar__button status-bar__deploy"
          title={`Open ${address}`}
          onClick={() => void openDeployedUrl(deployUrl)}
        >
          <span className="status-bar__dot" />
          {address}
          <Icon name="external-link" size={11} />
        </button>
      )}
    </footer>
  );
}
