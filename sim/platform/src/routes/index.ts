import type { Route } from "../../../shared/http";
import type { Platform } from "../platform";
import { accountRoutes } from "./account";
import { authRoutes } from "./auth";
import { crashRoutes, deploymentRoutes } from "./crash";
import { supportRoutes } from "./support";
import { websiteRoutes } from "./website";

/** The platform's path families; a new family is one more module listed here. */
const families: ((p: Platform) => Route[])[] = [
  authRoutes,
  accountRoutes,
  supportRoutes,
  crashRoutes,
  deploymentRoutes,
  websiteRoutes,
];

export function platformRoutes(p: Platform): Route[] {
  return families.flatMap((family) => family(p));
}
