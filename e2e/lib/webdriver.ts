// A small W3C WebDriver client: just the calls the specs use.
import { eventually } from "./wait";

export interface SessionOptions {
  binary: string;
  args?: string[];
}

export class WebDriverError extends Error {}

const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

/** Special keys for `type` (W3C WebDriver key codes). */
export const Keys = {
  release: "\uE000",
  backspace: "\uE003",
  tab: "\uE004",
  enter: "\uE007",
  shift: "\uE008",
  control: "\uE009",
  escape: "\uE00C",
  space: "\uE00D",
  arrowUp: "\uE013",
  arrowDown: "\uE015",
} as const;

/** Presses held down together, in order, then let go in reverse: `[Keys.shift, Keys.tab]`. */
export type Chord = readonly string[];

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

  /** Every window of the program that the session can drive. */
  windowHandles(): Promise<string[]> {
    return this.call("/window/handles") as Promise<string[]>;
  }

  windowHandle(): Promise<string> {
    return this.call("/window") as Promise<string>;
  }

  /** Later calls go to the window with this handle. */
  async switchToWindow(handle: string): Promise<void> {
    await this.call("/window", "POST", { handle });
  }

  /**
   * Waits for the program's window whose address ends in `hash` (other than `besides`) and
   * switches later calls to it; gives its handle.
   */
  async switchToWindowAt(hash: string, besides: string, timeoutMs = 15_000): Promise<string> {
    const handle = await eventually(
      async () => {
        for (const h of await this.windowHandles()) {
          if (h === besides) continue;
          await this.switchToWindow(h);
          const at = await this.execute<string>("return location.hash").catch(() => "");
          if (at === hash) return h;
        }
        return null;
      },
      `the ${hash} window`,
      timeoutMs,
    );
    await this.switchToWindow(handle);
    return handle;
  }

  /** Later calls go into the frame element matching `selector`, or back to the page with null. */
  async switchToFrame(selector: string | null): Promise<void> {
    const id = selector === null ? null : { [ELEMENT_KEY]: await this.element(selector) };
    await this.call("/frame", "POST", { id });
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

  /** The first element matching a CSS selector, or an XPath when it starts with "/". */
  async element(selector: string): Promise<string> {
    const using = selector.startsWith("/") ? "xpath" : "css selector";
    const found = (await this.call("/element", "POST", { using, value: selector })) as Record<
      string,
      string
    >;
    const id = found[ELEMENT_KEY];
    if (!id) throw new WebDriverError(`no element id for ${selector}: ${JSON.stringify(found)}`);
    return id;
  }

  /**
   * Clicks the element (CSS) once it is there and nothing covers its centre: on a busy machine a
   * screen still fading out or a panel still moving away would take the click instead.
   */
  async clickWhenUncovered(selector: string, timeoutMs = 30_000): Promise<void> {
    await this.waitFor(
      `const element = document.querySelector(${JSON.stringify(selector)});
       if (!element) return false;
       element.scrollIntoView({ block: "nearest" });
       const box = element.getBoundingClientRect();
       const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
       return !!hit && element.contains(hit) && !document.getAnimations().some(
         (a) => a.playState === "running" && a.effect?.target?.contains?.(element));`,
      timeoutMs,
    );
    await this.click(selector);
  }

  /** Clicks the element as a user would: pointer to its centre, press, release. */
  async click(selector: string): Promise<void> {
    await this.call(`/element/${await this.element(selector)}/click`, "POST", {});
  }

  /**
   * Types into the element with real key events; keys such as `Keys.control` stay held until
   * `Keys.release`.
   */
  async type(selector: string, text: string): Promise<void> {
    await this.call(`/element/${await this.element(selector)}/value`, "POST", { text });
  }

  /**
   * Real key presses to whatever has focus, as a keyboard sends them: each entry is a text typed
   * a character at a time, or a chord.
   */
  async keys(...presses: (string | Chord)[]): Promise<void> {
    const actions = presses.flatMap((press) => {
      const held = typeof press === "string" ? [] : [...press];
      if (typeof press === "string")
        return [...press].flatMap((value) => [
          { type: "keyDown", value },
          { type: "keyUp", value },
        ]);
      return [
        ...held.map((value) => ({ type: "keyDown", value })),
        ...held.reverse().map((value) => ({ type: "keyUp", value })),
      ];
    });
    await this.call("/actions", "POST", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.call("/actions", "DELETE");
  }

  /** A click of the pointer at a point of the page's viewport, moved there first as a user does. */
  async clickAt(x: number, y: number): Promise<void> {
    const at = { origin: "viewport", x: Math.round(x), y: Math.round(y) };
    await this.call("/actions", "POST", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions: [
            { type: "pointerMove", duration: 0, ...at },
            { type: "pause", duration: 100 },
            { type: "pointerDown", button: 0 },
            { type: "pointerUp", button: 0 },
          ],
        },
      ],
    });
    await this.call("/actions", "DELETE");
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
