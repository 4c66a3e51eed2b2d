import { windowRoleFromHash, type WindowRole } from "../shell/windowRole";

/** This window's role, from its location hash. */
export function currentWindowRole(): WindowRole {
  return windowRoleFromHash(window.location.hash);
}

export function isSecondaryWindow(): boolean {
  return currentWindowRole() !== "main";
}
