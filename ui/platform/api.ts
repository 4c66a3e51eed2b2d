// Engine operations of the project area.
import { engineRequest } from "./request";

export interface ProjectRecord {
  id: string;
  name: string;
  description?: string;
  path?: string;
  icon?: string | null;
  [key: string]: unknown;
}

export const api = {
  listProjects: () => engineRequest<ProjectRecord[]>("/api/projects"),
};
