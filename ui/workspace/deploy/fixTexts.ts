// The words of the fix dialog that depend on the platform's record.

const FAILED_STATUSES = new Set(["failed", "build_failed", "error", "errored"]);

/**
 * How the dialog opens its sentence about the deployment. The record's own status is named
 * unless it is a plain failure (or missing), which reads "The build failed".
 */
export function statusLead(status: string | undefined): string {
  const trimmed = (status ?? "").trim();
  if (trimmed === "" || FAILED_STATUSES.has(trimmed.toLowerCase())) return "The build failed";
  return `The deploy ended as "${trimmed.replace(/_/g, " ")}"`;
}
