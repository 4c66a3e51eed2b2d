// Settings sections for model access: API Keys, Models and AI Usage.
// The settings dialog loads this module when one of these sections opens.

export function ApiKeysSection() {
  return <p className="settings-empty">API keys are not available yet.</p>;
}

export function ModelsSection() {
  return <p className="settings-empty">Model settings are not available yet.</p>;
}

export function UsageSection() {
  return <p className="settings-empty">AI usage is not available yet.</p>;
}
