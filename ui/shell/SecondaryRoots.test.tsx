import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TestLiveRoot, VersionsRoot } from "./SecondaryRoots";
import { useThemeStore } from "./themeStore";

vi.mock("../engine/windowLink", () => ({
  mountVersionsLink: () => () => undefined,
  mountTestLiveLink: () => () => undefined,
}));
vi.mock("./windowHelpers", () => ({
  focusMainWindow: () => Promise.resolve(),
  trackPlacement: () => () => undefined,
  SECONDARY_WINDOWS: { testlive: { title: "Testing — NORB" } },
}));
vi.mock("../workspace/versions/VersionsWindow", () => ({ VersionsWindow: () => null }));
vi.mock("../workspace/testlive/TestLiveWindow", () => ({ TestLiveWindow: () => null }));

/** A system colour scheme the test can switch. */
function systemScheme(light: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: light,
    addEventListener: (_: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: () => void) => listeners.delete(listener),
  };
  vi.stubGlobal("matchMedia", () => query);
  return {
    switchTo(next: boolean) {
      query.matches = next;
      for (const listener of listeners) listener();
    },
  };
}

afterEach(() => vi.unstubAllGlobals());

describe.each([
  ["versions", VersionsRoot],
  ["live test", TestLiveRoot],
])("the %s window", (_name, Root) => {
  it("follows the system's colour scheme under the System theme", () => {
    const scheme = systemScheme(false);
    act(() => useThemeStore.getState().setTheme("system"));
    const { unmount } = render(<Root />);
    expect(document.documentElement.dataset.theme).toBe("dark");
    act(() => scheme.switchTo(true));
    expect(document.documentElement.dataset.theme).toBe("light");
    unmount();
    act(() => scheme.switchTo(false));
    expect(document.documentElement.dataset.theme).toBe("light");
  });
});
