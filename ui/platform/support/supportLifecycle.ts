// Support follows the signed-in user: the event stream, the chat-list poll and
// the desktop notifications while someone is signed in; an empty store after.
import { windowEffects } from "../../engine/windowEffects";
import { useNotificationPrefsStore } from "../../shell/notificationPrefsStore";
import { useQuarvelViewStore } from "../../shell/quarvelViewStore";
import { supportNavigation } from "../../shell/supportNavigation";
import { useAuthStore } from "../authStore";
import { getStoredToken } from "../tokenStorage";
import { openSupportStream, type StreamEvent, type SupportStream } from "./supportStream";
import { useSupportStore } from "./supportStore";

export const CHAT_LIST_POLL_MS = 25000;
export const NOTIFICATION_TITLE = "NORB Support";

/** Opening a chat in the main area leaves the Quarvel view first. */
export function openChatInMainArea(chatId: string): void {
  useQuarvelViewStore.getState().close();
  useSupportStore.getState().openInPanel(chatId);
}

function chatLabel(chatId: string): string {
  const chat = useSupportStore.getState().chats.find((c) => c.id === chatId);
  return chat?.label || NOTIFICATION_TITLE;
}

function parse(data: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(data);
    return value !== null && typeof value === "object" ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** Applies one event of the support stream. */
export async function handleStreamEvent({ event, data }: StreamEvent): Promise<void> {
  const body = parse(data);
  const chatId = body?.chat_id;
  if (body === null || typeof chatId !== "string") return;
  const store = useSupportStore.getState();
  const prefs = useNotificationPrefsStore.getState();
  if (event === "message") {
    store.applyStreamMessage(body);
    if (body.sender !== "support") return;
    store.undismiss(chatId);
    await store.loadChatsFromServer();
    if (prefs.support && prefs.supportMessages) {
      const text = typeof body.text === "string" && body.text !== "" ? body.text : null;
      windowEffects.postNotification(chatLabel(chatId), text ?? "Sent an attachment", () =>
        openChatInMainArea(chatId),
      );
    }
  } else if (event === "status") {
    if (typeof body.status !== "string") return;
    store.setChatStatus(chatId, body.status);
    store.undismiss(chatId);
    const ended = body.status === "closed";
    if ((ended || body.status === "pending_close") && prefs.support && prefs.supportStatus) {
      windowEffects.postNotification(
        chatLabel(chatId),
        ended ? "This support chat has ended." : "The team is wrapping up this support chat.",
        () => openChatInMainArea(chatId),
      );
    }
  } else if (event === "typing") {
    if (body.sender === "support") store.setSupportTyping(chatId, body.typing === true);
  }
}

function installNavigationSource(): () => void {
  supportNavigation.install({
    getState: () => {
      const { poppedOut, activeChatId } = useSupportStore.getState();
      return { poppedOut, activeChatId };
    },
    subscribe: (listener) => useSupportStore.subscribe(listener),
    openInPanel: (chatId) => useSupportStore.getState().openInPanel(chatId),
    closePopout: () => {
      if (useSupportStore.getState().poppedOut) useSupportStore.getState().closePoppedOut();
    },
    describeChat: (chatId) => {
      const chat = useSupportStore.getState().chats.find((c) => c.id === chatId);
      return { label: chat?.label || null, bug: chat?.type === "bug" };
    },
  });
  return () => supportNavigation.install(undefined);
}

/** Installs the lifecycle; returns the routine that removes it. */
export function installSupportLifecycle(): () => void {
  let stream: SupportStream | null = null;
  let poll: ReturnType<typeof setInterval> | null = null;

  const signedIn = () => {
    if (stream === null && getStoredToken() !== null) {
      stream = openSupportStream({
        onOpen: () => {
          console.info("[support-sse] connected");
          const active = useSupportStore.getState().activeChatId;
          if (active !== null) void useSupportStore.getState().pollMessages(active);
        },
        onEvent: (event) => void handleStreamEvent(event),
        onError: () => console.warn("[support-sse] connection error (auto-retrying)"),
        refreshToken: async () =>
          (await useAuthStore.getState().refreshAccessToken()).kind === "ok",
      });
    }
    void useSupportStore.getState().loadChatsFromServer();
    poll ??= setInterval(
      () => void useSupportStore.getState().loadChatsFromServer(),
      CHAT_LIST_POLL_MS,
    );
  };

  const signedOut = () => {
    stream?.close();
    stream = null;
    if (poll !== null) clearInterval(poll);
    poll = null;
    useSupportStore.getState().clear();
  };

  const stopNavigation = installNavigationSource();
  if (useAuthStore.getState().user !== null) signedIn();
  const stopAuth = useAuthStore.subscribe((state, previous) => {
    if (state.user === null) {
      if (previous.user !== null) signedOut();
      return;
    }
    if (previous.user === null) signedIn();
    else if (state.token !== previous.token) {
      if (stream === null) signedIn();
      else stream.restart();
    }
  });

  return () => {
    stopAuth();
    signedOut();
    stopNavigation();
  };
}
