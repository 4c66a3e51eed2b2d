// The live test window: the testing agents' browsers as tiles, their conversation below,
// and the session's pause, failures and end.
import { useEffect, useRef, useState } from "react";
import { Check, Square } from "lucide-react";
import { sendTaResume, sendTaStop } from "../../engine/outbound";
import { TitleBar } from "../../shell/TitleBar";
import { useTestLiveStore } from "../testLiveStore";
import { LiveTile } from "./LiveTile";
import {
  agentBanners,
  DEVELOPER_TILE,
  endText,
  pausedText,
  QUALITY_PRESETS,
  senderColour,
  sessionSubtitle,
  type QualityPreset,
} from "./liveTexts";
import { useQualityPreset } from "./quality";
import "./testlive.css";

/** The window closes itself this long after the session ended. */
export const CLOSE_AFTER_END_MS = 3000;

function StopConfirm({ onCancel, onStop }: { onCancel: () => void; onStop: () => void }) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onCancel();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onCancel]);
  return (
    <div className="tl-confirm-backdrop" onClick={onCancel}>
      <div
        className="tl-confirm"
        role="dialog"
        aria-modal="true"
        aria-labelledby="tl-confirm-title"
        onClick={(event) => event.stopPropagation()}
      >
        <h2 id="tl-confirm-title">Stop testing?</h2>
        <p>All testing agents stop now. The developer keeps going with what it has.</p>
        <div className="tl-confirm__buttons">
          <button type="button" className="tl-button" onClick={onCancel}>
            Keep testing
          </button>
          <button type="button" className="tl-button is-danger" onClick={onStop}>
            Stop testing
          </button>
        </div>
      </div>
    </div>
  );
}

function QualityMenu({
  x,
  y,
  preset,
  onChoose,
  onClose,
}: {
  x: number;
  y: number;
  preset: QualityPreset;
  onChoose: (preset: QualityPreset) => void;
  onClose: () => void;
}) {
  useEffect(() => {
    const close = () => onClose();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("mousedown", close);
    window.addEventListener("keydown", onKey);
    window.addEventListener("blur", close);
    return () => {
      window.removeEventListener("mousedown", close);
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("blur", close);
    };
  }, [onClose]);
  const left = Math.min(x, window.innerWidth - 280);
  const top = Math.min(y, window.innerHeight - 170);
  return (
    <div
      className="tl-menu"
      role="menu"
      aria-label="Quality"
      style={{ left, top }}
      onMouseDown={(event) => event.stopPropagation()}
    >
      <div className="tl-menu__title">Quality</div>
      {QUALITY_PRESETS.map((option) => (
        <button
          key={option.value}
          type="button"
          role="menuitemradio"
          aria-checked={option.value === preset}
          className="tl-menu__item"
          onClick={() => {
            onChoose(option.value);
            onClose();
          }}
        >
          <span className="tl-menu__check">{option.value === preset && <Check size={13} />}</span>
          <span>
            <span className="tl-menu__label">{option.label}</span>
            <span className="tl-menu__hint">{option.hint}</span>
          </span>
        </button>
      ))}
    </div>
  );
}

function LiveChat() {
  const chat = useTestLiveStore((s) => s.chat);
  const agents = useTestLiveStore((s) => s.agents);
  const endReason = useTestLiveStore((s) => s.endReason);
  const active = useTestLiveStore((s) => s.active);
  const live = useTestLiveStore((s) => s.live);
  const actingId = useTestLiveStore((s) => s.actingId);
  const listRef = useRef<HTMLDivElement>(null);
  // The caption fades out with its last words rather than blanking at once.
  const [lastCaption, setLastCaption] = useState({ name: "", text: "" });
  const owner = agents.find((a) => a.id === (live.taId ?? actingId));
  const caption = live.state === "idle" ? null : { name: owner?.name ?? "", text: live.text };
  if (
    caption !== null &&
    (caption.name !== lastCaption.name || caption.text !== lastCaption.text)
  ) {
    setLastCaption(caption);
  }
  const shownCaption = caption ?? lastCaption;
  const ended = !active && endReason !== null;
  useEffect(() => {
    const list = listRef.current;
    if (list) list.scrollTop = list.scrollHeight;
  }, [chat.length, live.text, ended]);
  return (
    <div ref={listRef} className="tl-chat" data-testid="live-chat">
      {chat.map((line, i) => (
        <div key={i} className="tl-chat__line">
          <strong className={`tl-sender c-${senderColour(line.from, agents)}`}>{line.from}:</strong>{" "}
          {line.text}
        </div>
      ))}
      {ended ? (
        <div className="tl-chat__end" role="status">
          {endText(endReason)}
        </div>
      ) : agents.length === 0 ? (
        <div className="tl-chat__note">The developer is testing the app itself.</div>
      ) : (
        <div
          className={`tl-caption is-${live.state}`}
          data-testid="live-caption"
          aria-live="polite"
        >
          <strong>{shownCaption.name}</strong> {shownCaption.text}
        </div>
      )}
    </div>
  );
}

export interface TestLiveWindowProps {
  /** Closes the window (after handing the focus back to the main window). */
  onClose: () => void;
}

export function TestLiveWindow({ onClose }: TestLiveWindowProps) {
  const active = useTestLiveStore((s) => s.active);
  const paused = useTestLiveStore((s) => s.paused);
  const pausedReason = useTestLiveStore((s) => s.pausedReason);
  const endReason = useTestLiveStore((s) => s.endReason);
  const agents = useTestLiveStore((s) => s.agents);
  const stepNumbers = useTestLiveStore((s) => s.stepNumbers);
  const stepTitle = useTestLiveStore((s) => s.stepTitle);
  const actingId = useTestLiveStore((s) => s.actingId);
  const hasFrames = useTestLiveStore((s) => Object.keys(s.frames).length > 0);
  const devHasFrame = useTestLiveStore((s) => s.frames.dev !== undefined);
  const [preset, choosePreset] = useQualityPreset();
  const [maximised, setMaximised] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const [confirmStop, setConfirmStop] = useState(false);

  useEffect(() => {
    if (endReason === null) return;
    const timer = setTimeout(onClose, CLOSE_AFTER_END_MS);
    return () => clearTimeout(timer);
  }, [endReason, onClose]);

  const ended = !active && !paused && endReason !== null;
  const tiles = agents.length > 0 ? agents : [DEVELOPER_TILE];
  // A maximised tile whose agent has gone gives the grid back.
  const enlarged = tiles.some((t) => t.id === maximised) ? maximised : null;
  const shownTiles = enlarged === null ? tiles : tiles.filter((t) => t.id === enlarged);
  const subtitle = sessionSubtitle(stepNumbers, stepTitle);
  const stop = () => {
    setConfirmStop(false);
    sendTaStop();
  };

  return (
    <div className="testlive-window" data-testid="testlive-window">
      <TitleBar
        variant="secondary"
        title="Testing your app"
        onClose={onClose}
        trailing={
          <div className="tl-header">
            {subtitle !== "" && <span className="tl-header__subtitle">{subtitle}</span>}
            {(active || paused) && (
              <button
                type="button"
                className="tl-button is-danger"
                title="Stop the testing session"
                onClick={() => setConfirmStop(true)}
              >
                <Square size={11} aria-hidden />
                Stop
              </button>
            )}
          </div>
        }
      />
      {paused && (
        <div className="tl-banner is-paused" role="status">
          <span title={pausedReason ?? undefined}>{pausedText(pausedReason)}</span>
          <button type="button" className="tl-button is-primary" onClick={sendTaResume}>
            Resume
          </button>
          <button type="button" className="tl-button" onClick={() => setConfirmStop(true)}>
            Stop
          </button>
        </div>
      )}
      {agentBanners(agents).map((banner) => (
        <div
          key={`${banner.kind}-${banner.id}`}
          className={`tl-banner is-${banner.kind}`}
          title={banner.tooltip}
        >
          {banner.text}
        </div>
      ))}
      {active || paused || endReason !== null || hasFrames ? (
        <div className="tl-body">
          <div
            className={`tl-grid count-${Math.min(shownTiles.length, 4)}`}
            data-maximised={enlarged !== null}
          >
            {shownTiles.map((tile) => (
              <LiveTile
                key={tile.id}
                id={tile.id}
                name={tile.name}
                acting={
                  tile.id === "dev" && agents.length === 0
                    ? devHasFrame && !ended
                    : tile.id === actingId
                }
                maximised={enlarged === tile.id}
                onToggle={() => setMaximised(enlarged === tile.id ? null : tile.id)}
                onMenu={(x, y) => setMenu({ x, y })}
              />
            ))}
          </div>
          <LiveChat />
        </div>
      ) : (
        <div className="tl-empty">No testing session running.</div>
      )}
      {menu !== null && (
        <QualityMenu
          x={menu.x}
          y={menu.y}
          preset={preset}
          onChoose={choosePreset}
          onClose={() => setMenu(null)}
        />
      )}
      {confirmStop && <StopConfirm onCancel={() => setConfirmStop(false)} onStop={stop} />}
    </div>
  );
}
