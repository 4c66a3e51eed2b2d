// Settings sections for model access: API Keys, Models and AI Usage, and the help topic the
// API Keys section opens. The settings dialog loads this module when one of these sections opens.
import type { HelpTopic } from "../../shell/settings/settingsHelpStore";
import { VertexHelp } from "./VertexHelp";

export { ApiKeysSection } from "./ApiKeysSection";
export { ModelsSection } from "./ModelsSection";
export { UsageSection } from "./UsageSection";

/** The body of a help topic shown beside the settings dialog. */
export function SettingsHelpBody({ topic }: { topic: HelpTopic }) {
  return topic === "vertex" ? <VertexHelp /> : null;
}
