import { createHash } from "node:crypto";
import { existsSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openDeepLink, Program, stopDisplay } from "../lib/program";
import { StandIns } from "../lib/standins";
import { until } from "../lib/wait";

afterAll(() => stopDisplay());

interface Received {
  connections: Array<{
    id: number;
    closed: boolean;
    messages: Array<{ type: string; data?: { token?: string } }>;
  }>;
}

const sha256 = (text: string) => `sha256:${createHash("sha256").update(text).digest("hex")}`;

/** Every regular file under `dir`. */
function filesUnder(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return filesUnder(path);
    return entry.isFile() ? [path] : [];
  });
}

/** The files holding `text`, in UTF-8 or in the UTF-16 that web storage databases use. */
function filesHolding(files: string[], text: string): string[] {
  const forms = [Buffer.from(text, "utf8"), Buffer.from(text, "utf16le")];
  return files.filter((file) => {
    // WebKit's storage process may still be closing its databases and drop a
    // journal file between the listing and the read.
    let bytes: Buffer;
    try {
      bytes = readFileSync(file);
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code === "ENOENT") return false;
      throw error;
    }
    return forms.some((form) => bytes.includes(form));
  });
}

describe("signing in through the website's deep link", () => {
  let standIns: StandIns;
  let program: Program;
  let dataHome: string;
  const credentialsFile = () => join(dataHome, "com.norb.app", "credentials.json");
  const storedTokens = () =>
    existsSync(credentialsFile())
      ? (JSON.parse(readFileSync(credentialsFile(), "utf8")) as {
          norb_token?: string;
          norb_refresh_token?: string;
        })
      : {};
  /** The host writes the tokens just after the page takes them. */
  const tokensWritten = () =>
    until(() => {
      const { norb_token: token, norb_refresh_token: refresh } = storedTokens();
      return token && refresh ? { token, refresh } : undefined;
    }, "the tokens in the credential store");

  async function launch(): Promise<void> {
    program = await Program.launch({ dataHome });
    // The user waits for the loading screen to give way to the frame.
    await program.untilShown("document.querySelector('[data-testid=left-sidebar]')");
  }

  const openLink = (url: string) => openDeepLink(dataHome, url);

  async function signInThroughLink(email: string): Promise<void> {
    const code = await standIns.signInCode(email);
    await openLink(`norb://auth?code=${encodeURIComponent(code)}`);
  }

  const accountName = () =>
    program.session.execute<string | null>(
      "const b = document.querySelector('.account-button'); return b && b.innerText.trim();",
    );

  /** The messages of the Engine connection opened last. */
  async function lastConnection() {
    const { connections } = await standIns.engineControl<Received>("received");
    return connections[connections.length - 1];
  }

  /** Waits until the newest Engine connection opened with `first`, and returns it. */
  function waitForConnectionOpening(first: { type: string; data?: object }) {
    return until(async () => {
      const connection = await lastConnection();
      return JSON.stringify(connection?.messages[0]) === JSON.stringify(first)
        ? connection
        : undefined;
    }, `an Engine connection opening with ${first.type}`);
  }

  beforeAll(async () => {
    standIns = await StandIns.start();
    program = await Program.launch();
    dataHome = program.dataHome;
    await program.session.waitFor("return !!document.querySelector('[data-testid=left-sidebar]')");
    await waitForConnectionOpening({ type: "deauth" });
  });

  afterAll(async () => {
    try {
      await program?.quit({ keepData: true });
    } finally {
      await standIns?.stop();
      if (dataHome) rmSync(dataHome, { recursive: true, force: true });
    }
  });

  it("an account without two-factor ends signed in, and the Engine link says auth with its token", async () => {
    expect(await accountName()).toBeNull();
    await signInThroughLink("demo@norb.test");
    await program.session.waitFor(
      "return document.querySelector('.account-button')?.innerText.includes('demo')",
    );
    const { token } = await tokensWritten();
    expect(statSync(credentialsFile()).mode & 0o777).toBe(0o600);
    await waitForConnectionOpening({ type: "auth", data: { token: sha256(token) } });
  });

  it("keeps the sign-in across a restart, with the tokens nowhere in the webview's files", async () => {
    const { token, refresh } = await tokensWritten();
    // A marker in web storage shows the search below reads what the webview keeps on disk.
    await program.session.execute("localStorage.setItem('norb_e2e_marker', 'marker-5f1c0d');");
    await program.quit({ keepData: true });

    // Without a keyring the tokens go to a private file, and the launch log says so once.
    const launchLog = readFileSync(join(dataHome, "com.norb.app", "sidecar-launch.log"), "utf8");
    expect(launchLog.split("\n").filter((line) => line.startsWith("[credentials]"))).toEqual([
      expect.stringContaining(credentialsFile()),
    ]);

    const files = filesUnder(dataHome).filter((file) => file !== credentialsFile());
    const webview = join(dataHome, "com.norb.app", "webview");
    expect(existsSync(webview)).toBe(true);
    expect(filesHolding(files, "marker-5f1c0d").some((file) => file.startsWith(webview))).toBe(
      true,
    );
    expect(filesHolding(files, token)).toEqual([]);
    expect(filesHolding(files, refresh)).toEqual([]);

    await launch();
    await program.session.waitFor(
      "return document.querySelector('.account-button')?.innerText.includes('demo')",
      30_000,
    );
    await waitForConnectionOpening({ type: "auth", data: { token: sha256(token) } });
    expect(
      await program.session.execute(
        "return [localStorage.getItem('norb_token'), localStorage.getItem('norb_refresh_token')]",
      ),
    ).toEqual([null, null]);
  });

  it("signing out forgets the tokens and the Engine link says deauth", async () => {
    const before = await lastConnection();
    await program.session.click(".account-button");
    await program.session.click("//button[@role='menuitem'][normalize-space()='Log out']");
    await program.session.waitFor(
      "return [...document.querySelectorAll('.sidebar-footer .sidebar-item')].some((b) => b.innerText.includes('Sign Up / Sign In'))",
    );
    const { connections } = await standIns.engineControl<Received>("received");
    const signedIn = connections.find((c) => c.id === before?.id);
    expect(signedIn?.messages.at(-1)).toEqual({ type: "deauth" });
    await waitForConnectionOpening({ type: "deauth" });
    await until(
      () => (Object.keys(storedTokens()).length === 0 ? true : undefined),
      "the stored tokens to go",
    );
  });

  it("an account with two-factor asks for the code, and a good code completes the sign-in", async () => {
    await signInThroughLink("mfa@norb.test");
    await program.session.waitFor(
      "return !!document.querySelector('[role=dialog][aria-label=\"Two-factor authentication\"]')",
    );
    expect(await accountName()).toBeNull();
    expect(storedTokens()).toEqual({});

    const { code } = await standIns.platformControl<{ code: string }>(
      "mfa-code?email=mfa%40norb.test",
    );
    await program.session.type("input[placeholder='123456']", code);
    await program.session.click("//button[normalize-space()='Verify']");
    await program.session.waitFor(
      "return document.querySelector('.account-button')?.innerText.includes('secure')",
    );
    await program.session.waitFor("return !document.querySelector('[role=dialog]')");
    const { token } = await tokensWritten();
    await waitForConnectionOpening({ type: "auth", data: { token: sha256(token) } });
  });
});
