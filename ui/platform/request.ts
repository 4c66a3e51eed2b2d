// Requests to the Engine's loopback HTTP API.

export const ENGINE_HTTP_BASE = "http://127.0.0.1:28990";

export interface RequestOptions {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
}

function failureText(body: unknown, status: number): string {
  if (body !== null && typeof body === "object") {
    const record = body as Record<string, unknown>;
    for (const key of ["error", "detail"]) {
      const value = record[key];
      if (typeof value === "string" && value !== "") return value;
    }
  }
  return `Request failed: ${status}`;
}

/** JSON request to the Engine; a non-2xx answer fails with the server's text. */
export async function engineRequest<T = unknown>(
  path: string,
  options: RequestOptions = {},
): Promise<T> {
  const response = await fetch(ENGINE_HTTP_BASE + path, {
    ...options,
    headers: { "Content-Type": "application/json", ...options.headers },
  });
  if (!response.ok) {
    let body: unknown;
    try {
      body = await response.json();
    } catch {
      body = null;
    }
    throw new Error(failureText(body, response.status));
  }
  return (await response.json()) as T;
}
