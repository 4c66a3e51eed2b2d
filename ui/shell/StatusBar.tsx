import { useSubagentStore } from "../workspace/subagentStore";
import { useDeployStore } from "../workspace/deployStore";
import { invoke } from "./host";
import { Icon } from "./icons";
import { toggleTerminalPanel, useTerminalShowing } from "./terminalToggle";

/** A deployment address as shown: without its "http://" or "https://". */
export function displayAddress(url: string): string {
  return url.replace(/^https?:\/\//i, "");
}

/** The running sub-agents button; the sub-agent panel fills in its own view. */
function SubagentsButton() {
  const count = useSubagentStore((state) => state.running.length);
  const open = useSubagentStore((state) => state.panelOpen);
  const setOpen = useSubagentStore((state) => state.setPanelOpen);
  if (count === 0) return null;
  return (
    <button
      type="button"
      className={`status-bar__button${open ? " is-active" : ""}`}
      onClick={() => setOpen(!open)}
    >
      <Icon name="activity" size={12} />
      {count === 1 ? "1 sub-agent" : `${count} sub-agents`}
    </button>
  );
}

export function StatusBar() {
  const terminalShowing = useTerminalShowing();
  const deployUrl = useDeployStore((state) => state.lastDeploy?.url ?? null);
  const address = deployUrl ? displayAddress(deployUrl) : null;
  return (
    <footer className="status-bar" data-testid="status-bar">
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
          onClick={() => void invoke("open_in_browser", { url: deployUrl }).catch(() => undefined)}
        >
          <span className="status-bar__dot" />
          {address}
          <Icon name="external-link" size={11} />
        </button>
      )}
    </footer>
  );
}
