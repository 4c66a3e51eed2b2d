import type { ReactNode } from "react";
import type { IconName } from "./icons";

/** One row of any menu in the UI. */
export interface ContextMenuItem {
  label?: string;
  /** A registry icon, drawn at 14 px. */
  icon?: IconName;
  /** A ready-made glyph instead of a registry icon. */
  iconNode?: ReactNode;
  /** Runs, then the menu closes. */
  onClick?: () => void;
  danger?: boolean;
  disabled?: boolean;
  /** Shown on hover of a disabled item. */
  tooltip?: string;
  strong?: boolean;
  /** When present the menu draws a check column. */
  checked?: boolean;
  hint?: string;
  separator?: boolean;
  submenu?: ContextMenuItem[];
}
