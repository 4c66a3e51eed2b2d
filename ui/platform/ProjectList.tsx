import { Folder, MoreHorizontal, Pencil, Trash2 } from "lucide-react";
import { useEffect, type MouseEvent } from "react";
import type { ContextMenuItem } from "../shell/contextMenuItem";
import { useContextMenuStore } from "../shell/contextMenuStore";
import { invoke } from "../shell/host";
import type { ProjectRecord } from "./api";
import { ProjectGlyph } from "./ProjectDialogs";
import { useProjectDialogStore } from "./projectDialogStore";
import { useProjectStore } from "./projectStore";

function menuItems(project: ProjectRecord): ContextMenuItem[] {
  const dialogs = useProjectDialogStore.getState();
  return [
    {
      label: "Edit Project Details",
      iconNode: <Pencil size={14} aria-hidden />,
      onClick: () => dialogs.openEdit(project),
    },
    {
      label: "Reveal in File Explorer",
      iconNode: <Folder size={14} aria-hidden />,
      onClick: () => {
        if (project.path) invoke("open_path", { path: project.path }).catch(() => undefined);
      },
    },
    {
      label: "Delete",
      iconNode: <Trash2 size={14} aria-hidden />,
      danger: true,
      onClick: () => dialogs.openDelete(project),
    },
  ];
}

interface ProjectListProps {
  collapsed: boolean;
  /** False while another view (Quarvel, a popped-out support chat) fills the main area. */
  selectable: boolean;
  onOpen: (projectId: string) => void;
}

/** The projects in the left sidebar: rows with a menu, or round buttons when collapsed. */
export function ProjectList({ collapsed, selectable, onOpen }: ProjectListProps) {
  const projects = useProjectStore((state) => state.projectList);
  const selected = useProjectStore((state) => state.selectedProjectId);
  const openMenu = useContextMenuStore((state) => state.openMenu);
  const closeMenu = useContextMenuStore((state) => state.closeMenu);

  useEffect(() => {
    void useProjectStore.getState().fetchProjects();
  }, []);

  if (projects.length === 0) {
    return collapsed ? null : <p className="project-list__empty">No projects yet.</p>;
  }

  const toggleMenu = (project: ProjectRecord, event: MouseEvent<HTMLButtonElement>) => {
    event.stopPropagation();
    const button = event.currentTarget;
    if (useContextMenuStore.getState().menu?.anchor === button) {
      closeMenu();
      return;
    }
    const box = button.getBoundingClientRect();
    openMenu({ items: menuItems(project), x: box.right, y: box.bottom, anchor: button });
  };

  return (
    <>
      {projects.map((project) => {
        const active = selectable && project.id === selected;
        const tooltip = project.description
          ? `${project.name}\n${project.description}`
          : project.name;
        if (collapsed) {
          return (
            <button
              key={project.id}
              type="button"
              className={`sidebar-round${active ? " is-active" : ""}`}
              title={tooltip}
              aria-label={project.name}
              onClick={() => onOpen(project.id)}
            >
              <ProjectGlyph icon={project.icon} />
            </button>
          );
        }
        return (
          // The row takes clicks anywhere on it; its open button (whose clicks bubble here) is
          // what the keyboard reaches, a sibling of its menu button rather than its parent.
          <div
            key={project.id}
            className={`sidebar-item sidebar-project${active ? " is-active" : ""}`}
            onClick={() => onOpen(project.id)}
            onContextMenu={(event) => {
              event.preventDefault();
              event.stopPropagation();
              openMenu({ items: menuItems(project), x: event.clientX, y: event.clientY });
            }}
          >
            <span
              role="button"
              tabIndex={0}
              className="sidebar-project__open"
              aria-current={active ? "page" : undefined}
              onKeyDown={(event) => {
                if (event.key !== "Enter" && event.key !== " ") return;
                event.preventDefault();
                event.currentTarget.click();
              }}
            >
              <ProjectGlyph icon={project.icon} />
              <span className="sidebar-item__label">
                <span>{project.name}</span>
                {project.description ? (
                  <span className="project-list__description">{project.description}</span>
                ) : null}
              </span>
            </span>
            <button
              type="button"
              className="project-list__more"
              aria-label={`More actions for ${project.name}`}
              onClick={(event) => toggleMenu(project, event)}
            >
              <MoreHorizontal size={14} aria-hidden />
            </button>
          </div>
        );
      })}
    </>
  );
}
