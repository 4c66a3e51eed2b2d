// The notices after the messages and the agent status line: background agents the main agent
// waits for, the test session, the deployment card, a rejected model key and the change summary.
import { useState } from "react";
import { AlertTriangle, Check, ExternalLink, Eye, KeyRound, Loader2, Users } from "lucide-react";
import { useConversationStore } from "./conversationStore";
import { shownUrl, testingNotice, waitingText, type NoticeLine } from "./noticeTexts";
import { sendTaResume, sendTaStop } from "../engine/engineLink";
import { useUsageStore } from "../platform/usageStore";
import { openTestLiveWindow } from "../shell/windowHelpers";
import { openDeployedUrl } from "../workspace/deploy/openAddress";
import { useDeployStore } from "../workspace/deployStore";
import { ChangeSummary } from "../workspace/summary/ChangeSummary";
import { useSubagentStore } from "../workspace/subagentStore";
import { useTestSummaryStore } from "../workspace/testSummaryStore";

function WaitingNotice() {
  const count = useSubagentStore((s) => s.running.filter((a) => a.parent === "main").length);
  const streaming = useConversationStore((s) => s.streamingMessageId !== null);
  if (count === 0 || streaming) return null;
  return (
    <div className="chat-notice" role="status">
      <div className="chat-notice-row">
        <Users size={14} aria-hidden="true" />
        <span className="chat-notice-grow">{waitingText(count)}</span>
      </div>
    </div>
  );
}

function Line({ line, warn }: { line: NoticeLine; warn?: boolean }) {
  return (
    <div
      className={`chat-notice-line chat-notice-grow${warn ? " warn" : ""}`}
      title={line.tooltip || undefined}
    >
      {warn && <AlertTriangle size={14} aria-hidden="true" />}
      <span>{line.text}</span>
    </div>
  );
}

function TestingNotice() {
  const active = useTestSummaryStore((s) => s.active);
  const paused = useTestSummaryStore((s) => s.paused);
  const pausedReason = useTestSummaryStore((s) => s.pausedReason);
  const agents = useTestSummaryStore((s) => s.agents);
  const texts = testingNotice({ active, paused, pausedReason, agents });
  if (!texts) return null;
  const watch = () => void openTestLiveWindow();
  return (
    <div className="chat-notice testing" role="status">
      {texts.failed && <Line line={texts.failed} warn />}
      {texts.retrying && <Line line={texts.retrying} warn />}
      <div className="chat-notice-row">
        <Line line={texts.status} />
        <span className="chat-notice-actions">
          {texts.status.paused && (
            <>
              <button type="button" className="btn" onClick={sendTaResume}>
                Resume
              </button>
              <button type="button" className="btn" onClick={sendTaStop}>
                Stop
              </button>
            </>
          )}
          <button type="button" className="btn" onClick={watch}>
            <Eye size={14} aria-hidden="true" /> Watch live
          </button>
        </span>
      </div>
    </div>
  );
}

function DeploymentCard() {
  const card = useDeployStore((s) => s.active);
  const dismiss = useDeployStore((s) => s.dismiss);
  const [showLog, setShowLog] = useState(false);
  if (!card) return null;
  if (card.status === "running") {
    const last = card.logs[card.logs.length - 1];
    return (
      <div className="chat-notice deploy" role="status">
        <div className="chat-notice-row">
          <Loader2 className="tool-spinner" size={14} aria-hidden="true" />
          <span className="chat-notice-grow">
            Deploying <strong>{card.name}</strong> to NORB
          </span>
        </div>
        <div className="deploy-message">{card.message}</div>
        <div className="deploy-track" role="progressbar" aria-label="Deploying">
          <span />
        </div>
        {card.logs.length > 0 && (
          <>
            <button
              type="button"
              className="deploy-log-toggle"
              aria-expanded={showLog}
              onClick={() => setShowLog((s) => !s)}
            >
              {showLog ? "Hide" : "Show"} build log
            </button>
            <pre className="deploy-log">{showLog ? card.logs.join("\n") : last}</pre>
          </>
        )}
      </div>
    );
  }
  if (card.status === "done" && card.url) {
    const url = card.url;
    return (
      <div className="chat-notice deploy done" role="status">
        <div className="chat-notice-row">
          <Check size={14} aria-hidden="true" />
          <span className="deploy-title chat-notice-grow">Your app is live</span>
          <button type="button" className="btn" onClick={dismiss}>
            Dismiss
          </button>
        </div>
        <button type="button" className="deploy-url" onClick={() => void openDeployedUrl(url)}>
          {shownUrl(url)} <ExternalLink size={12} aria-hidden="true" />
        </button>
      </div>
    );
  }
  return (
    <div className="chat-notice deploy failed" role="status">
      <div className="chat-notice-row">
        <AlertTriangle size={14} aria-hidden="true" />
        <span className="deploy-title chat-notice-grow">Deploy didn&apos;t finish</span>
        <button type="button" className="btn" onClick={dismiss}>
          Dismiss
        </button>
      </div>
      <div className="deploy-error">{card.error || "Something went wrong."}</div>
      <div>You can ask to deploy again once it&apos;s sorted.</div>
    </div>
  );
}

function KeyRejectedNotice() {
  const rejected = useUsageStore((s) => s.keyRejected);
  const openSettings = useUsageStore((s) => s.requestOpenSettings);
  if (!rejected) return null;
  return (
    <div className="chat-notice warn" role="alert">
      <div className="chat-notice-row">
        <KeyRound size={14} aria-hidden="true" />
        <span className="chat-notice-grow">
          {rejected.label} rejected your API key, so that request could not run.
        </span>
        <button type="button" className="btn" onClick={() => openSettings("apikeys")}>
          Fix key
        </button>
      </div>
    </div>
  );
}

export function ChatNotices() {
  return (
    <>
      <WaitingNotice />
      <TestingNotice />
      <DeploymentCard />
      <KeyRejectedNotice />
      <ChangeSummary />
    </>
  );
}
