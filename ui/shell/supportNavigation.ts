// The support chats' pop-out state as the shell needs it. The support module
// installs its own source when it lands; until then nothing is ever popped out.

export interface SupportPopout {
  poppedOut: boolean;
  activeChatId: string | null;
}

export interface SupportNavigationSource {
  getState: () => SupportPopout;
  subscribe: (listener: () => void) => () => void;
  /** Opens the chat in the main area. */
  openInPanel: (chatId: string) => void;
  /** Puts a popped-out chat back into the sidebar. */
  closePopout: () => void;
  /** The chat's label and whether it is a bug report, for history menus. */
  describeChat: (chatId: string) => { label: string | null; bug: boolean };
}

const none: SupportNavigationSource = {
  getState: () => ({ poppedOut: false, activeChatId: null }),
  subscribe: () => () => undefined,
  openInPanel: () => undefined,
  closePopout: () => undefined,
  describeChat: () => ({ label: null, bug: false }),
};

let source: SupportNavigationSource = none;
const changeListeners = new Set<() => void>();

export const supportNavigation = {
  get: (): SupportNavigationSource => source,
  /** Installs the real source; undefined restores the empty one. */
  install(replacement: SupportNavigationSource | undefined): void {
    source = replacement ?? none;
    changeListeners.forEach((listener) => listener());
  },
  onInstall(listener: () => void): () => void {
    changeListeners.add(listener);
    return () => changeListeners.delete(listener);
  },
};

/** True while a popped-out support chat fills the main area. */
export function supportChatShowing(state: SupportPopout): boolean {
  return state.poppedOut && state.activeChatId !== null;
}
