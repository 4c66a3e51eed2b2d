// A small W3C WebDriver client: just the calls the specs use.

export interface SessionOptions {
  binary: string;
  args?: string[];
}

export class WebDriverError extends Error {}

export class WebDriverSession {
  constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  static async create(driverUrl: string, options: SessionOptions): Promise<WebDriverSession> {
    const body = {
      capabilities: {
        alwaysMatch: {
          "webkitgtk:browserOptions": {
            binary: options.binary,
            args: ["--automation", ...(options.args ?? [])],
          },
        },
      },
    };
    const value = (await request(`${driverUrl}/session`, "POST", body)) as { sessionId: string };
    return new WebDriverSession(`${driverUrl}/session/${value.sessionId}`, value.sessionId);
  }

  private call(path: string, method = "GET", body?: unknown): Promise<unknown> {
    return request(`${this.base}${path}`, method, body);
  }

  title(): Promise<string> {
    return this.call("/title") as Promise<string>;
  }

  url(): Promise<string> {
    return this.call("/url") as Promise<string>;
  }

  execute<T>(script: string, args: unknown[] = []): Promise<T> {
    return this.call("/execute/sync", "POST", { script, args }) as Promise<T>;
  }

  /** Runs an async script; the last argument is the callback that ends it. */
  executeAsync<T>(script: string, args: unknown[] = []): Promise<T> {
    return this.call("/execute/async", "POST", { script, args }) as Promise<T>;
  }

  async waitFor<T>(script: string, timeoutMs = 10_000): Promise<T> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.execute<T>(script).catch(() => undefined);
      if (value) return value;
      if (Date.now() > deadline) throw new WebDriverError(`timed out waiting for: ${script}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  /** The first element matching a CSS selector, as a WebDriver element id. */
  async findElement(selector: string): Promise<string> {
    const value = (await this.call("/element", "POST", {
      using: "css selector",
      value: selector,
    })) as Record<string, string>;
    return Object.values(value)[0] ?? "";
  }

  /** Types into an element as the keyboard would ("\uE007" is Enter). */
  async sendKeys(elementId: string, text: string): Promise<void> {
    await this.call(`/element/${elementId}/value`, "POST", { text });
  }

  async screenshot(): Promise<Buffer> {
    return Buffer.from((await this.call("/screenshot")) as string, "base64");
  }

  async close(): Promise<void> {
    await this.call("", "DELETE").catch(() => undefined);
  }
}

async function request(url: string, method: string, body?: unknown): Promise<unknown> {
  const response = await fetch(url, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = (await response.json()) as { value: unknown };
  if (!response.ok) {
    const value = json.value as { error?: string; message?: string };
    throw new WebDriverError(`${method} ${url}: ${value.error ?? ""} ${value.message ?? ""}`);
  }
  return json.value;
}
