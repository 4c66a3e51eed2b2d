import { notFound, type Route } from "../../../shared/http";
import type { Engine } from "../engine";

/**
 * `GET /geo`: the country the Engine places the user in. The stand-in has no
 * location service: it answers the code in `SIM_GEO_COUNTRY`, and without one
 * it has no answer (404), as the real Engine does when its lookup fails.
 */
export function geoRoutes(_engine: Engine, country = process.env.SIM_GEO_COUNTRY?.trim()): Route[] {
  return [
    {
      method: "GET",
      path: "/geo",
      handler: () => {
        if (!country) throw notFound("Location unknown");
        return { json: { country } };
      },
    },
  ];
}
