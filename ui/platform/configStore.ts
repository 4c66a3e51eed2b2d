import { createConfigSetStore } from "./configSetStore";

/** The project's configuration values. */
export const useConfigStore = createConfigSetStore();
