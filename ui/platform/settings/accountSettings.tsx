// Settings sections for the user's account: profile fields (shown under General),
// Account (photo, e-mail, password, devices, deletion) and Data Collection.
// The settings dialog loads this module when one of these sections opens.

export function GeneralProfileSection() {
  return null;
}

export function AccountSection() {
  return <p className="settings-empty">Account settings are not available yet.</p>;
}

export function DataCollectionSection() {
  return <p className="settings-empty">Data collection settings are not available yet.</p>;
}
