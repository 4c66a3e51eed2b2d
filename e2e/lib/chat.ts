// Helpers for specs and benchmarks that work in a project's chat.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Program } from "./program";
import { engineUrl, type StandIns } from "./standins";

export interface SeedMessage {
  role: "user" | "assistant" | "system";
  content: string | unknown[];
  agent?: string;
  id?: string;
}

/** A project made through the Engine's HTTP API, optionally holding `messages` already. */
export async function createProject(
  standIns: StandIns,
  name: string,
  messages: SeedMessage[] = [],
): Promise<string> {
  const response = await fetch(`${engineUrl}/api/projects`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ name, description: "", path: "/tmp/norb-e2e-projects" }),
  });
  const project = (await response.json()) as { id: string };
  if (!project.id) throw new Error(`project ${name} not created: ${JSON.stringify(project)}`);
  for (let i = 0; i < messages.length; i += 1000) {
    await standIns.engineControl(`projects/${project.id}/messages`, {
      messages: messages.slice(i, i + 1000),
    });
  }
  return project.id;
}

/** The program, signed in, with its main window up. */
export async function launchSignedIn(
  standIns: StandIns,
  env: Record<string, string> = {},
): Promise<Program> {
  const dataHome = mkdtempSync(join(tmpdir(), "norb-e2e-"));
  await standIns.signIn(dataHome);
  const program = await Program.launch({ dataHome, env });
  await program.session.waitFor("return !!document.querySelector('[data-testid=main-app]')");
  // Until the platform confirms the account, sending opens the sign-in dialog instead.
  await program.session.waitFor(
    "return document.querySelector('.account-button')?.innerText.includes('demo')",
    15_000,
  );
  return program;
}

/**
 * Selects a project by clicking its row in the left sidebar, and waits until its snapshot has
 * been drawn: the loading skeleton came and went.
 */
export async function openProject(program: Program, name: string): Promise<void> {
  const row = `[...document.querySelectorAll('.sidebar-project')].find((row) => row.innerText.split('\\n')[0] === ${JSON.stringify(name)})`;
  await program.session.waitFor(`return !!${row}`, 15_000);
  await program.session.execute(`
    window.__snapshotDrawn = false;
    const loading = () => !!document.querySelector('.message-list-content > .skeletons');
    let seen = false;
    const observer = new MutationObserver(() => {
      if (loading()) seen = true;
      else if (seen) { window.__snapshotDrawn = true; observer.disconnect(); }
    });
    observer.observe(document.body, { childList: true, subtree: true });
    ${row}.click();`);
  await program.session.waitFor("return window.__snapshotDrawn", 15_000);
}

/** Types a message into the composer and presses Enter. */
export async function sendMessage(program: Program, text: string): Promise<void> {
  await program.session.type("textarea[aria-label=Message]", text);
  await program.session.type("textarea[aria-label=Message]", "\uE007");
}
