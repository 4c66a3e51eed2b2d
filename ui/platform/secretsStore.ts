import { createConfigSetStore } from "./configSetStore";
import { eachProjectEnd } from "../shell/scopes";

/** The project's secrets. */
export const useSecretsStore = createConfigSetStore();

// Per project: another project (or none) selected empties it.
eachProjectEnd(() => useSecretsStore.getState().reset());
