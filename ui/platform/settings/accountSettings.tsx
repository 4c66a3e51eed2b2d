// Settings sections for the user's account: profile fields (shown under General),
// Account (photo, e-mail, password, devices, deletion) and Data Collection.
// The settings dialog loads this module when one of these sections opens.
export { AccountSection } from "./AccountSection";
export { DataCollectionSection } from "./DataCollectionSection";
export { GeneralProfileSection } from "./GeneralProfileSection";
