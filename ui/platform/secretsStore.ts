import { createConfigSetStore } from "./configSetStore";

/** The project's secrets. */
export const useSecretsStore = createConfigSetStore();
