import type { Route } from "../../../shared/http";
import type { Engine } from "../engine";
import { designRoutes } from "./design";
import { geoRoutes } from "./geo";
import { modelAccessRoutes } from "./model-access";
import { projectRoutes } from "./projects";
import { settingsRoutes } from "./settings";
import { uploadRoutes } from "./uploads";

/**
 * The Engine's HTTP path families. A family is a module exporting `(engine) => Route[]`;
 * adding one (config, secrets, byok, uploads, ...) is one more entry here.
 */
const families: ((engine: Engine) => Route[])[] = [
  projectRoutes,
  uploadRoutes,
  designRoutes,
  settingsRoutes,
  modelAccessRoutes,
  geoRoutes,
];

export function engineRoutes(engine: Engine): Route[] {
  return families.flatMap((family) => family(engine));
}
