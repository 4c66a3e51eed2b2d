import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetEngineState } from "../../engine/testSupport";
import { useSettingsHelpStore } from "../../shell/settings/settingsHelpStore";
import { useAuthStore } from "../authStore";
import { useProjectStore } from "../projectStore";
import { useUsageStore } from "../usageStore";
import { ApiKeysSection, ModelsSection, UsageSection } from "./modelSettings";

interface Call {
  method: string;
  path: string;
  body: unknown;
}

let calls: Call[] = [];
let answers: Record<string, (body: unknown) => { status?: number; json: unknown }> = {};

beforeEach(() => {
  resetEngineState();
  calls = [];
  answers = {};
  vi.spyOn(globalThis, "fetch").mockImplementation((input, init) => {
    const path = new URL(String(input)).pathname;
    const method = init?.method ?? "GET";
    const body = init?.body ? JSON.parse(String(init.body)) : undefined;
    calls.push({ method, path, body });
    const answer = answers[`${method} ${path}`]?.(body) ?? { status: 404, json: {} };
    return Promise.resolve(
      new Response(JSON.stringify(answer.json), { status: answer.status ?? 200 }),
    );
  });
});

afterEach(() => vi.restoreAllMocks());

const provider = (id: string, label: string, fields: object = {}) => ({
  provider: id,
  label,
  set: false,
  ...fields,
});

function keyStatus(set: Record<string, object | false>) {
  const entries: [string, string][] = [
    ["anthropic", "Anthropic"],
    ["google", "Google"],
    ["openai", "OpenAI"],
  ];
  return {
    providers: entries.map(([id, label]) =>
      provider(id, label, set[id] ? { set: true, ...set[id] } : {}),
    ),
    fully_covered: false,
  };
}

const card = (label: string) => screen.getByRole("region", { name: label });

describe("API keys", () => {
  it("saves, checks and removes a key, clearing a rejection of that provider", async () => {
    answers["GET /api/byok"] = () => ({ json: keyStatus({}) });
    answers["PUT /api/byok/openai"] = () => ({
      json: keyStatus({ openai: { masked: "sk-…7f3a", added_at: "2026-05-01T10:00:00Z" } }),
    });
    answers["POST /api/byok/openai/test"] = () => ({ json: { ok: true } });
    answers["DELETE /api/byok/openai"] = () => ({ json: keyStatus({}) });
    useUsageStore.getState().setKeyRejected({ provider: "openai", label: "OpenAI" });
    render(<ApiKeysSection />);

    const field = await screen.findByLabelText("OpenAI API key");
    fireEvent.change(field, { target: { value: "  sk-test-123456  " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(await screen.findByText("sk-…7f3a")).toBeTruthy();
    expect(card("OpenAI").textContent).toContain("Your key");
    expect(calls.find((c) => c.method === "PUT")?.body).toEqual({ key: "sk-test-123456" });
    expect(useUsageStore.getState().keyRejected).toBeNull();

    useUsageStore.getState().setKeyRejected({ provider: "openai", label: "OpenAI" });
    fireEvent.click(screen.getByRole("button", { name: "Check" }));
    expect(await screen.findByText("This key is working.")).toBeTruthy();
    expect(useUsageStore.getState().keyRejected).toBeNull();

    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    expect(await screen.findByLabelText("OpenAI API key")).toBeTruthy();
    expect(card("OpenAI").textContent).toContain("NORB credits");
  });

  it.each([
    [{ json: { ok: false } }, "That key is no longer working."],
    [{ json: { ok: false, error: "Quota exceeded" } }, "Quota exceeded"],
    [{ status: 500, json: { detail: "Engine busy" } }, "Engine busy"],
  ])("shows a failed check (%j)", async (answer, text) => {
    answers["GET /api/byok"] = () => ({ json: keyStatus({ anthropic: { masked: "sk-ant…1" } }) });
    answers["POST /api/byok/anthropic/test"] = () => answer;
    render(<ApiKeysSection />);
    fireEvent.click(await screen.findByRole("button", { name: "Check" }));
    expect((await screen.findByRole("alert")).textContent).toBe(text);
  });

  it("refuses a key file without a private key before any request, and sends global for an empty region", async () => {
    answers["GET /api/byok"] = () => ({ json: keyStatus({}) });
    answers["PUT /api/byok/google/vertex"] = () => ({
      json: keyStatus({
        google: {
          kind: "vertex",
          vertex: { project_id: "acme", location: "global", client_email: "b@acme" },
        },
      }),
    });
    const { container } = render(<ApiKeysSection />);
    fireEvent.click(await screen.findByRole("tab", { name: "Google Cloud (Vertex AI)" }));
    fireEvent.click(screen.getByRole("button", { name: "How to set it up" }));
    expect(useSettingsHelpStore.getState().topic).toBe("vertex");
    const input = container.querySelector<HTMLInputElement>("input[type=file]")!;
    const choose = async (content: object) => {
      const file = new File([JSON.stringify(content)], "key.json", { type: "application/json" });
      await act(async () => {
        fireEvent.change(input, { target: { files: [file] } });
      });
    };
    await choose({ project_id: "acme", client_email: "b@acme" });
    expect((await screen.findByRole("alert")).textContent).toContain(
      "missing the service account fields",
    );
    expect(screen.getByRole("button", { name: "Connect" })).toHaveProperty("disabled", true);

    await choose({ project_id: "acme", client_email: "b@acme", private_key: "-----BEGIN KEY" });
    expect(await screen.findByText("key.json")).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Region"), { target: { value: "  " } });
    fireEvent.click(screen.getByRole("button", { name: "Connect" }));
    expect(await screen.findByText("Your Vertex project")).toBeTruthy();
    expect(calls.filter((c) => c.method !== "GET")).toEqual([
      {
        method: "PUT",
        path: "/api/byok/google/vertex",
        body: {
          file: { project_id: "acme", client_email: "b@acme", private_key: "-----BEGIN KEY" },
          location: "global",
        },
      },
    ]);
  });
});

describe("models", () => {
  const modes = [
    {
      key: "balanced",
      label: "Balanced",
      agents: [
        {
          key: "main",
          label: "Main",
          blurb: "Talks with you",
          brains: [
            { provider: "anthropic", model: "claude-sonnet-5", fallback: "claude-sonnet-4-6" },
          ],
        },
      ],
      images: {
        opaque: "gemini-3.1-flash-image",
        opaqueGpt: "gpt-image-2",
        transparent: "gpt-image-1.5",
      },
    },
    { key: "cheap", label: "Budget", warn: "Slower", agents: [], images: {} },
  ];

  it("saves a changed mode and switch, then says so until the next change", async () => {
    answers["GET /api/agent-config"] = () => ({
      json: { mode: "balanced", norbpedia_enabled: true, modes },
    });
    answers["PUT /api/agent-config"] = (body) => ({ json: { ...(body as object), modes } });
    render(<ModelsSection />);
    expect(await screen.findByText("Models in “Balanced”")).toBeTruthy();
    expect(screen.getByTitle("Backup model: claude-sonnet-4-6").textContent).toBe(
      "↻ Claude Sonnet 4.6",
    );
    const save = screen.getByRole("button", { name: "Save changes" });
    expect(save).toHaveProperty("disabled", true);

    fireEvent.click(screen.getByRole("radio", { name: /Budget/ }));
    fireEvent.click(screen.getByRole("switch", { name: /NORBPedia/ }));
    expect(screen.getByText("Models in “Budget”")).toBeTruthy();
    fireEvent.click(save);
    expect(await screen.findByText("Saved — applies to the next agent run.")).toBeTruthy();
    expect(calls.find((c) => c.method === "PUT")?.body).toEqual({
      mode: "cheap",
      norbpedia_enabled: false,
    });
    expect(screen.getByRole("radio", { name: /Budget/ }).closest("label")?.textContent).toContain(
      "Active",
    );

    fireEvent.click(screen.getByRole("radio", { name: /Balanced/ }));
    expect(screen.queryByText("Saved — applies to the next agent run.")).toBeNull();
  });
});

describe("AI usage", () => {
  const event = (id: string, minutesAgo: number) => ({
    id,
    occurred_at: new Date(Date.now() - minutesAgo * 60_000).toISOString(),
    agent: "dev_agent",
    model: "claude-sonnet-4-6",
    input_tokens: 1500,
    output_tokens: 200,
    marked_up_cost_cents: 250,
  });

  beforeEach(() => {
    useAuthStore.setState({ user: { id: "u", email: "d@x" } as never });
    useProjectStore.setState({
      selectedProjectId: "p1",
      projectList: [{ id: "p1", name: "Shop" }],
    });
  });

  it("says when the spend could not be loaded, and lists the newest ten events once each", async () => {
    answers["GET /api/projects/p1/usage"] = () => ({ status: 500, json: { detail: "boom" } });
    answers["GET /api/projects/p1/runtime"] = () => ({
      json: { total_ms: 3_725_000, by_agent: [{ agent: "dev_agent", ms: 3_725_000 }] },
    });
    const list = Array.from({ length: 12 }, (_, i) => event(`e${i}`, i));
    answers["GET /account/usage"] = () => ({ json: { events: [list[0], ...list] } });
    render(<UsageSection />);
    expect(await screen.findByText("Could not load this project's spend.")).toBeTruthy();
    expect(screen.queryByText("$0.00")).toBeNull();
    expect(await screen.findAllByText("1h 2m 5s")).toHaveLength(2);
    await vi.waitFor(() => expect(document.querySelectorAll(".usage-event")).toHaveLength(10));
    const first = document.querySelector(".usage-event")!;
    expect(first.getAttribute("data-event-id")).toBe("e0");
    expect(first.textContent).toContain("dev agent");
    expect(first.textContent).toContain("Sonnet 4.6");
    expect(first.textContent).toContain("1.5k → 200");
    expect(first.textContent).toContain("$2.50");

    act(() => useUsageStore.getState().appendEvent(event("live", 0)));
    expect(document.querySelector(".usage-event")?.getAttribute("data-event-id")).toBe("live");
  });

  it("keeps an event pushed while the account's list was loading on top of it", async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    vi.mocked(globalThis.fetch).mockImplementation(async (input) => {
      const path = new URL(String(input)).pathname;
      if (path === "/account/usage") await gate;
      const body = path === "/account/usage" ? { events: [event("old", 5)] } : {};
      return new Response(JSON.stringify(body), { status: 200 });
    });
    render(<UsageSection />);
    act(() => useUsageStore.getState().appendEvent(event("live", 0)));
    await act(async () => release());
    await vi.waitFor(() =>
      expect(useUsageStore.getState().events.map((e) => e.id)).toEqual(["live", "old"]),
    );
  });
});
