// Line glyphs for the product's social accounts, drawn like the shell's own icons
// (24 x 24, current colour, stroke 2, round caps and joins).
import type { ReactNode } from "react";
import type { SocialName } from "./aboutContent";

const glyphs: Record<SocialName, ReactNode> = {
  X: (
    <>
      <path d="M4 4l16 16" />
      <path d="M20 4l-6.5 6.8M10.5 13.2L4 20" />
    </>
  ),
  YouTube: (
    <>
      <rect x="2.5" y="5.5" width="19" height="13" rx="4" />
      <path d="M10 9.5v5l4.5-2.5z" />
    </>
  ),
  TikTok: <path d="M14 3v11.5a3.5 3.5 0 1 1-3.5-3.5M14 3c.5 2.8 2.3 4.5 5 4.8" />,
  Instagram: (
    <>
      <rect x="3" y="3" width="18" height="18" rx="5" />
      <circle cx="12" cy="12" r="4" />
      <path d="M17.5 6.5h.01" />
    </>
  ),
};

export function SocialIcon({ name, size = 16 }: { name: SocialName; size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={2}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden
    >
      {glyphs[name]}
    </svg>
  );
}
