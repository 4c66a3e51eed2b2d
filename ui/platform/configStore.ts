import { createConfigSetStore } from "./configSetStore";
import { eachProjectEnd } from "../shell/scopes";

/** The project's configuration values. */
export const useConfigStore = createConfigSetStore();

// Per project: another project (or none) selected empties it.
eachProjectEnd(() => useConfigStore.getState().reset());
