/** The signed-in user as the platform returns it; passed on unchanged. */
export interface UserRecord {
  id: string;
  email?: string;
  username?: string;
  full_name?: string;
  norb_calling?: string;
  work_description?: string;
  avatar_url?: string | null;
  created_at?: string;
  [key: string]: unknown;
}
