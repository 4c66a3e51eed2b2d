// The shell's line icons: 24 x 24 grid, current text colour, round caps and
// joins, stroke 2 unless the caller asks otherwise. A few glyphs are solid.
import {
  Activity,
  ArrowDown,
  ArrowUp,
  Bell,
  BookOpen,
  Box,
  Camera,
  Bug,
  ChartNoAxesColumn,
  Check,
  ChevronDown,
  ChevronLeft,
  ChevronRight,
  CircleHelp,
  Clipboard,
  CloudUpload,
  Code,
  Columns2,
  Copy,
  Cpu,
  Download,
  EllipsisVertical,
  ExternalLink,
  Eye,
  EyeOff,
  FileText,
  Folder,
  Image,
  Key,
  LayoutTemplate,
  Lock,
  Mail,
  Maximize2,
  MessageSquare,
  Minimize2,
  Monitor,
  PanelLeftClose,
  PanelLeftOpen,
  PanelRightClose,
  PanelRightOpen,
  Paperclip,
  Pencil,
  Play,
  Plus,
  RefreshCw,
  Scissors,
  Search,
  Settings,
  Smartphone,
  Square,
  Tablet,
  Terminal,
  Trash2,
  TriangleAlert,
  User,
  UserPlus,
  X,
  type LucideIcon,
  type LucideProps,
} from "lucide-react";
import { forwardRef } from "react";

/** A broken window with a jagged crack: the crash-report glyph. */
const Crash = forwardRef<SVGSVGElement, LucideProps>(function Crash(
  { size = 24, color = "currentColor", strokeWidth = 2, ...rest },
  ref,
) {
  return (
    <svg
      ref={ref}
      xmlns="http://www.w3.org/2000/svg"
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke={color}
      strokeWidth={strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      {...rest}
    >
      <rect x="3" y="4" width="18" height="16" rx="2" />
      <path d="M3 9h18" />
      <path d="M12 9l-2 4 3 2-2 5" />
    </svg>
  );
}) as unknown as LucideIcon;

const REGISTRY = {
  plus: Plus,
  "sidebar-expand": PanelLeftOpen,
  "sidebar-collapse": PanelLeftClose,
  "sidebar-right-expand": PanelRightOpen,
  "sidebar-right-collapse": PanelRightClose,
  user: User,
  "user-plus": UserPlus,
  "file-text": FileText,
  mail: Mail,
  "more-vertical": EllipsisVertical,
  check: Check,
  paperclip: Paperclip,
  "arrow-up": ArrowUp,
  "arrow-down": ArrowDown,
  stop: Square,
  pencil: Pencil,
  "refresh-cw": RefreshCw,
  trash: Trash2,
  "eye-off": EyeOff,
  "external-link": ExternalLink,
  x: X,
  search: Search,
  "message-square": MessageSquare,
  lock: Lock,
  key: Key,
  folder: Folder,
  "chevron-down": ChevronDown,
  "chevron-right": ChevronRight,
  "chevron-left": ChevronLeft,
  layout: LayoutTemplate,
  columns: Columns2,
  box: Box,
  maximize: Maximize2,
  minimize: Minimize2,
  play: Play,
  code: Code,
  terminal: Terminal,
  activity: Activity,
  eye: Eye,
  monitor: Monitor,
  tablet: Tablet,
  smartphone: Smartphone,
  "alert-triangle": TriangleAlert,
  scissors: Scissors,
  clipboard: Clipboard,
  copy: Copy,
  download: Download,
  "book-open": BookOpen,
  settings: Settings,
  "upload-cloud": CloudUpload,
  image: Image,
  bug: Bug,
  camera: Camera,
  crash: Crash,
  "help-circle": CircleHelp,
  bell: Bell,
  "bar-chart-2": ChartNoAxesColumn,
  cpu: Cpu,
} satisfies Record<string, LucideIcon>;

export type IconName = keyof typeof REGISTRY;
export const ICON_NAMES = Object.keys(REGISTRY) as IconName[];

/** Glyphs drawn solid rather than as outlines. */
const FILLED: ReadonlySet<IconName> = new Set(["more-vertical", "stop", "play"]);

export interface IconProps {
  name: IconName;
  size?: number;
  strokeWidth?: number;
  className?: string;
  title?: string;
}

export function Icon({ name, size = 16, strokeWidth = 2, className, title }: IconProps) {
  const Glyph = REGISTRY[name];
  const filled = FILLED.has(name);
  return (
    <Glyph
      size={size}
      strokeWidth={strokeWidth}
      fill={filled ? "currentColor" : "none"}
      className={className}
      aria-hidden={title ? undefined : true}
      aria-label={title}
      data-icon={name}
    />
  );
}
