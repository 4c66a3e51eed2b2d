// Test helpers: every store the link drives, back to its load-time state.
import { useConversationStore } from "../conversation/conversationStore";
import { useDesignerConversationStore } from "../conversation/designerConversationStore";
import { useFindStore } from "../conversation/findStore";
import { useQuestionBatchStore } from "../conversation/questionBatchStore";
import { useStreamStore } from "../conversation/streamStore";
import { clearSubagentWriteBuffers } from "../conversation/subagentStream";
import { useAuthStore } from "../platform/authStore";
import { useConfigStore } from "../platform/configStore";
import { useProjectStore } from "../platform/projectStore";
import { useSecretsStore } from "../platform/secretsStore";
import { resetTokenStorageForTesting } from "../platform/tokenStorage";
import { useUsageStore } from "../platform/usageStore";
import { useCountryStore } from "../shell/countryStore";
import { useDebugLogStore } from "../shell/debugLogStore";
import { useFlashStore } from "../shell/flashStore";
import { useNotificationPrefsStore } from "../shell/notificationPrefsStore";
import { usePreferenceStore } from "../shell/preferenceStore";
import { useTerminalStore } from "../shell/terminalStore";
import { useUpdateStore } from "../shell/updateStore";
import { useBackgroundTaskStore } from "../workspace/backgroundTaskStore";
import { useCanvasStore } from "../workspace/canvasStore";
import { useContextFillStore } from "../workspace/contextFillStore";
import { useDeployStore } from "../workspace/deployStore";
import { useDevStore } from "../workspace/devStore";
import { useDevSummaryStore } from "../workspace/devSummaryStore";
import { useLifecycleStore } from "../workspace/lifecycleStore";
import { useSubagentStore } from "../workspace/subagentStore";
import { useTestLiveStore } from "../workspace/testLiveStore";
import { useTestSummaryStore } from "../workspace/testSummaryStore";
import { useVersionsStore } from "../workspace/versionsStore";
import { useConnectionStore } from "./connectionStore";
import { resetDispatchTables } from "./dispatchTables";
import { setWindowEffects } from "./windowEffects";
import type { EngineSocket } from "./socket";

interface ResettableStore {
  getState: () => object;
  setState: (state: object, replace: true) => void;
}

const stores = [
  useConnectionStore,
  useConversationStore,
  useDesignerConversationStore,
  useFindStore,
  useQuestionBatchStore,
  useStreamStore,
  useAuthStore,
  useConfigStore,
  useProjectStore,
  useSecretsStore,
  useUsageStore,
  useCountryStore,
  useDebugLogStore,
  useFlashStore,
  useNotificationPrefsStore,
  usePreferenceStore,
  useTerminalStore,
  useUpdateStore,
  useBackgroundTaskStore,
  useCanvasStore,
  useContextFillStore,
  useDeployStore,
  useDevStore,
  useDevSummaryStore,
  useLifecycleStore,
  useSubagentStore,
  useTestLiveStore,
  useTestSummaryStore,
  useVersionsStore,
] as unknown as ResettableStore[];

const initial = new Map(stores.map((store) => [store, store.getState()]));

export function resetEngineState(): void {
  for (const [store, state] of initial) store.setState(state, true);
  // Drops the buffered preview text and a pending automatic tab switch.
  useDevStore.getState().clear();
  resetDispatchTables();
  clearSubagentWriteBuffers();
  setWindowEffects(undefined);
  resetTokenStorageForTesting();
}

/** Waits for `condition`, letting real socket I/O run while timers may be faked. */
export async function until(condition: () => boolean, what: string): Promise<void> {
  for (let i = 0; i < 2000; i += 1) {
    if (condition()) return;
    await new Promise((resolve) => setImmediate(resolve));
    if (i % 50 === 49) await new Promise((resolve) => globalThis.setTimeout(resolve, 1));
  }
  throw new Error(`timed out waiting for ${what}`);
}

/** An open socket that keeps every frame the page sends, parsed, in `into`. */
export function recordingSocket<T>(into: T[]): EngineSocket {
  return {
    readyState: 1,
    send: (data) => into.push(JSON.parse(data) as T),
    close: () => undefined,
    onopen: null,
    onclose: null,
    onerror: null,
    onmessage: null,
  };
}
