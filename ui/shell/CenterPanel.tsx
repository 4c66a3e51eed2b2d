import { ChatInput } from "../conversation/ChatInput";
import { MessageList } from "../conversation/MessageList";
import { useProjectStore } from "../platform/projectStore";
import { SupportPopout } from "../platform/support/SupportPopout";
import { SupportWidget } from "../platform/support/SupportWidget";
import { DevDock } from "../workspace/dev/DevDock";
import { Icon } from "./icons";
import { RegionBoundary } from "./RegionBoundary";
import { useQuarvelViewStore } from "./quarvelViewStore";
import { supportChatShowing } from "./supportNavigation";
import { useSupportPopout } from "./supportPopout";

/** The main window's centre: the conversation, or a prompt to pick a project. */
export function CenterPanel() {
  const projectId = useProjectStore((state) => state.selectedProjectId);
  const quarvel = useQuarvelViewStore((state) => state.isOpen);
  const support = supportChatShowing(useSupportPopout());
  if (!projectId && !quarvel && !support) {
    return (
      <section className="center-panel center-panel--empty" aria-label="Conversation">
        <div className="center-empty">
          <Icon name="message-square" size={28} strokeWidth={1.5} />
          <p>Select or create a project to begin.</p>
        </div>
      </section>
    );
  }
  return (
    <section className="center-panel" aria-label="Conversation">
      {projectId && (
        <RegionBoundary area="chat">
          <MessageList />
        </RegionBoundary>
      )}
      {projectId && !support && <SupportWidget />}
      {projectId && <ChatInput />}
      <SupportPopout />
      {projectId && !support && (
        <RegionBoundary area="dev-dock">
          <DevDock />
        </RegionBoundary>
      )}
    </section>
  );
}
