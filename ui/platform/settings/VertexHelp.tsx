// The help topic "vertex": connecting the user's own Google Cloud for the Gemini models.
import type { ReactNode } from "react";
import { GOOGLE_CLOUD_PAGES } from "./modelCatalog";
import { openExternal } from "./openExternal";

function Page({ url, children }: { url: string; children: ReactNode }) {
  return (
    <button type="button" className="keys-inline-link" onClick={() => openExternal(url)}>
      {children}
    </button>
  );
}

const STEPS: { title: string; body: ReactNode }[] = [
  {
    title: "Create a Google Cloud project",
    body: (
      <>
        Open <Page url={GOOGLE_CLOUD_PAGES.createProject}>New project</Page>, give it a name and
        press Create. Skip this if you already have a project you want to use.
      </>
    ),
  },
  {
    title: "Turn on billing for that project",
    body: (
      <>
        In <Page url={GOOGLE_CLOUD_PAGES.billing}>Billing</Page>, link the project to a billing
        account. Google bills the model calls there.
      </>
    ),
  },
  {
    title: "Enable the API",
    body: (
      <>
        Open <Page url={GOOGLE_CLOUD_PAGES.enableApi}>Agent Platform</Page> with your project
        selected and press Enable.
      </>
    ),
  },
  {
    title: "Create a service account",
    body: (
      <>
        In <Page url={GOOGLE_CLOUD_PAGES.serviceAccounts}>Service accounts</Page>, press Create
        service account and give it a name such as norb.
      </>
    ),
  },
  {
    title: "Give it permission to use the models",
    body: (
      <>
        In <Page url={GOOGLE_CLOUD_PAGES.iam}>IAM</Page>, grant the new account the role{" "}
        <strong>Agent Platform User</strong> (in older projects, <strong>Vertex AI User</strong>).
      </>
    ),
  },
  {
    title: "Download the key file",
    body: (
      <>
        Open the service account, go to Keys, and choose Add key, Create new key, JSON.
        <span className="help-warning">
          Google lets you download that file once and never again. Keep it somewhere safe. Anyone
          who has it can spend money on your account, so treat it like a password.
        </span>
      </>
    ),
  },
  {
    title: "Give the file to NORB",
    body: (
      <>
        In API Keys, open the Google card, pick Google Cloud (Vertex AI), choose the file, leave the
        region as &quot;global&quot; and press <strong>Connect</strong>.
      </>
    ),
  },
];

const QUESTIONS: { question: string; answer: ReactNode }[] = [
  {
    question: '"You cannot create keys on this project"',
    answer:
      "Your organisation has a policy that blocks key downloads. Use a personal Google account, or the API key option instead.",
  },
  {
    question: '"Google would not let it use the models"',
    answer:
      "The API from step 3 is not enabled, or the role from step 5 is missing. A newly granted role can take a minute to work.",
  },
  {
    question: '"Could not find the model ... in region ..."',
    answer: "Set the region back to global.",
  },
  {
    question: "Which should I pick, API key or Google Cloud?",
    answer: (
      <>
        An API key from <Page url={GOOGLE_CLOUD_PAGES.aiStudioKeys}>AI Studio</Page> is quicker and
        right for most people. Google Cloud suits teams that already bill through it.
      </>
    ),
  },
];

export function VertexHelp() {
  return (
    <div className="help-topic">
      <p>
        This connects NORB to your own Google Cloud account, so the Gemini models run on your
        project and Google bills you directly. It takes about ten minutes, and you only do it once.
      </p>
      <aside className="help-callout">
        <strong>Google renamed this in 2026</strong>
        <span>
          The console now calls Vertex AI &quot;Gemini Enterprise Agent Platform&quot;. Search for
          &quot;Agent Platform&quot; if a page looks different from these steps.
        </span>
      </aside>
      <ol className="help-steps">
        {STEPS.map((step) => (
          <li key={step.title}>
            <strong>{step.title}</strong>
            <p>{step.body}</p>
          </li>
        ))}
      </ol>
      <h4>If something goes wrong</h4>
      <dl className="help-questions">
        {QUESTIONS.map((q) => (
          <div key={q.question}>
            <dt>{q.question}</dt>
            <dd>{q.answer}</dd>
          </div>
        ))}
      </dl>
    </div>
  );
}
