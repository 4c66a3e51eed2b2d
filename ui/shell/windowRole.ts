export type WindowRole = "main" | "versions" | "testlive";

/** The window's role, from its location hash ("#versions", "#testlive", else the main window). */
export function windowRoleFromHash(hash: string): WindowRole {
  const name = hash.replace(/^#/, "").split(/[?&/]/, 1)[0];
  if (name === "versions" || name === "testlive") return name;
  return "main";
}
