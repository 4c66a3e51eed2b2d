// What the About dialog shows: the product's public accounts, its legal pages, the
// support address, and the notes of this build in the release-notes format.
import { WEBSITE_BASE_URL } from "../platform/config";

export const SUPPORT_EMAIL = "support@norb.app";

export const SOCIAL_LINKS = [
  { name: "X", url: "https://x.com/norbapp" },
  { name: "YouTube", url: "https://www.youtube.com/@norbapp" },
  { name: "TikTok", url: "https://www.tiktok.com/@norbapp" },
  { name: "Instagram", url: "https://www.instagram.com/norbapp" },
] as const;

export type SocialName = (typeof SOCIAL_LINKS)[number]["name"];

export const LEGAL_LINKS = [
  { label: "Privacy Policy", url: `${WEBSITE_BASE_URL}/legal/privacy` },
  { label: "Consumer Terms", url: `${WEBSITE_BASE_URL}/legal/consumer-terms` },
  { label: "Acceptable Use", url: `${WEBSITE_BASE_URL}/legal/acceptable-use` },
] as const;

export const BUILD_RELEASE_NOTES = `**What's new**
- **Closing screen**: NORB saves your unsent messages before it closes, and asks first when an agent is still at work.
- **Updates** download in the background; the title bar shows the progress and tells you when a restart will install it.
- **Crash reports** can be sent with one click, and wait for you to sign in when you are signed out.

## Fixes
- The window can always be moved and closed, even while the engine is starting.
- Paths with curly apostrophes no longer stop an update from installing.`;
