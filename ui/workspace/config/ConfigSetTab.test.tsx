import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { resetEngineState } from "../../engine/testSupport";
import { useConfigStore } from "../../platform/configStore";
import { useProjectStore } from "../../platform/projectStore";
import { useSecretsStore } from "../../platform/secretsStore";
import { ConfigTab, SecretsTab } from "./ConfigSetTab";

interface Call {
  method: string;
  path: string;
  body: unknown;
}

const SCHEMA = {
  title: { label: "Title", type: "text" },
  width: { label: "Width", type: "number" },
  dark: { label: "Dark mode", type: "toggle" },
};

let calls: Call[] = [];
/** Answers by "METHOD path"; a function may hold the answer back. */
let answers: Record<string, () => Promise<Response>> = {};

const json = (body: unknown, status = 200) =>
  Promise.resolve(new Response(JSON.stringify(body), { status }));

beforeEach(() => {
  resetEngineState();
  calls = [];
  answers = {};
  vi.spyOn(globalThis, "fetch").mockImplementation((input, init) => {
    const path = String(input).replace("http://127.0.0.1:28990", "");
    const method = init?.method ?? "GET";
    calls.push({ method, path, body: init?.body ? JSON.parse(String(init.body)) : undefined });
    return (answers[`${method} ${path}`] ?? (() => json({})))();
  });
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const puts = () => calls.filter((c) => c.method === "PUT");

async function showConfig(projectId: string, values: Record<string, unknown>) {
  answers[`GET /api/projects/${projectId}/config`] = () => json({ values, schema: SCHEMA });
  useProjectStore.getState().setSelectedProject(projectId);
  render(<ConfigTab />);
  await screen.findByText("3 settings");
}

describe("config tab", () => {
  it("drops a slow answer for a project the user already left", async () => {
    let releaseA: (r: Response) => void = () => undefined;
    answers["GET /api/projects/a/config"] = () => new Promise((r) => (releaseA = r));
    answers["GET /api/projects/b/config"] = () => json({ values: { title: "B" }, schema: SCHEMA });
    useProjectStore.getState().setSelectedProject("a");
    render(<ConfigTab />);
    act(() => {
      useConfigStore.getState().reset();
      useProjectStore.getState().setSelectedProject("b");
    });
    expect(await screen.findByDisplayValue("B")).toBeTruthy();
    await act(async () =>
      releaseA(new Response(JSON.stringify({ values: { title: "A" }, schema: SCHEMA }))),
    );
    expect(useConfigStore.getState().values).toEqual({ title: "B" });
  });

  it("reverts a number field left holding text that is no number, sending nothing", async () => {
    await showConfig("p", { width: 4.5 });
    const field = screen.getByLabelText("Width");
    fireEvent.change(field, { target: { value: "12a" } });
    fireEvent.blur(field);
    expect((field as HTMLInputElement).value).toBe("4.5");
    fireEvent.click(screen.getByLabelText("Increase Width"));
    fireEvent.change(field, { target: { value: "1.1" } });
    fireEvent.blur(field);
    fireEvent.click(screen.getByLabelText("Decrease Width"));
    expect(puts().map((c) => c.body)).toEqual([{ value: 5.5 }, { value: 1.1 }, { value: 0.1 }]);
    expect((field as HTMLInputElement).value).toBe("0.1");
  });

  it("saves typed text to the project it was typed in when the writing view replaces the rows", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    await showConfig("p", { title: "Shop" });
    fireEvent.change(screen.getByLabelText("Title"), { target: { value: "Shop 2" } });
    act(() => useConfigStore.getState().setWriting("dev"));
    expect(screen.getByText("Dev Agent is updating config…")).toBeTruthy();
    act(() => {
      useConfigStore.getState().reset();
      useProjectStore.getState().setSelectedProject("other");
    });
    expect(puts()).toEqual([
      { method: "PUT", path: "/api/projects/p/config/title", body: { value: "Shop 2" } },
    ]);
  });

  it("marks a failed save as not saved and tries again on the next change", async () => {
    await showConfig("p", { dark: false });
    answers["PUT /api/projects/p/config/dark"] = () => json({ detail: "disk full" }, 500);
    fireEvent.click(screen.getByRole("switch", { name: "Dark mode" }));
    expect(await screen.findByText("Not saved")).toBeTruthy();
    expect(screen.getByRole("switch", { name: "Dark mode" }).textContent).toContain("ON");
    expect(useConfigStore.getState().values.dark).toBe(false);
    delete answers["PUT /api/projects/p/config/dark"];
    fireEvent.click(screen.getByRole("switch", { name: "Dark mode" }));
    await vi.waitFor(() => expect(screen.queryByText("Not saved")).toBeNull());
    expect(useConfigStore.getState().recentlySaved.has("dark")).toBe(true);
    expect(puts().map((c) => c.body)).toEqual([{ value: true }, { value: false }]);
  });
});

describe("a value whose save failed", () => {
  it.each([
    ["config", ConfigTab, "/api/projects/p/config"],
    ["secrets", SecretsTab, "/api/projects/p/secrets"],
  ])(
    "stays in its %s row when the tab is drawn again, and the next leave retries it",
    async (_, Tab, base) => {
      answers[`GET ${base}`] = () => json({ values: { title: "Shop" }, schema: SCHEMA });
      answers[`PUT ${base}/title`] = () => json({ detail: "disk full" }, 500);
      useProjectStore.getState().setSelectedProject("p");
      const first = render(<Tab />);
      await screen.findByText(/^3 /);
      fireEvent.change(screen.getByLabelText("Title"), { target: { value: "Shop Deluxe" } });
      fireEvent.blur(screen.getByLabelText("Title"));
      expect(await screen.findByText("Not saved")).toBeTruthy();
      first.unmount();
      render(<Tab />);
      await screen.findByText(/^3 /);
      expect((screen.getByLabelText("Title") as HTMLInputElement).value).toBe("Shop Deluxe");
      expect(screen.getByText("Not saved")).toBeTruthy();
      delete answers[`PUT ${base}/title`];
      fireEvent.blur(screen.getByLabelText("Title"));
      await vi.waitFor(() => expect(screen.queryByText("Not saved")).toBeNull());
      expect(puts().map((c) => c.body)).toEqual([
        { value: "Shop Deluxe" },
        { value: "Shop Deluxe" },
      ]);
    },
  );
});

describe("secrets tab", () => {
  it("masks secrets, trims what is typed and keeps provisioned values read-only", async () => {
    answers["GET /api/projects/p/secrets"] = () =>
      json({
        values: { STRIPE_KEY: "", DB_URL: "postgres://x" },
        schema: {
          STRIPE_KEY: { label: "Stripe key", type: "text", secret: true },
          DB_URL: { label: "Database", type: "text", secret: true, provisioned: true },
        },
      });
    useProjectStore.getState().setSelectedProject("p");
    render(<SecretsTab />);
    await screen.findByText("2 secrets");
    const field = screen.getByLabelText("Stripe key") as HTMLInputElement;
    expect(field.type).toBe("password");
    fireEvent.change(field, { target: { value: "  sk_live_1  " } });
    fireEvent.blur(field);
    expect(field.value).toBe("sk_live_1");
    expect(puts().map((c) => [c.path, c.body])).toEqual([
      ["/api/projects/p/secrets/STRIPE_KEY", { value: "sk_live_1" }],
    ]);
    expect(screen.getByText("auto")).toBeTruthy();
    expect(screen.queryByText("postgres://x")).toBeNull();
    const reveal = screen.getAllByRole("button", { name: "Reveal value" });
    fireEvent.click(reveal[reveal.length - 1]!);
    expect(screen.getByText("postgres://x")).toBeTruthy();
    await vi.waitFor(() => expect(useSecretsStore.getState().recentlySaved.size).toBe(1));
  });
});
