import { afterEach, describe, expect, it } from "vitest";
import { DEPLOY_LOG_LINES, useDeployStore } from "./deployStore";

const deploy = () => useDeployStore.getState();

afterEach(() => deploy().reset());

describe("the deployment card", () => {
  it.each([
    {
      name: "progress and log lines for the running card",
      act: () => {
        deploy().progress("shop", "building", "Building");
        deploy().log("shop", "line");
      },
      card: { phase: "building", message: "Building", logs: ["line"], status: "running" },
    },
    {
      name: "messages for another name are dropped",
      act: () => {
        deploy().progress("other", "building", "Building");
        deploy().log("other", "line");
        deploy().fail("other", "boom");
      },
      card: { phase: "packaging", message: "Packaging your project", logs: [], status: "running" },
    },
    {
      name: "a failure",
      act: () => deploy().fail("shop", "boom"),
      card: { status: "failed", error: "boom", message: "Deploy failed" },
    },
  ])("$name", ({ act, card }) => {
    deploy().start("shop");
    act();
    expect(deploy().active).toMatchObject({ name: "shop", ...card });
  });

  it("keeps the newest 200 log lines", () => {
    deploy().start("shop");
    for (let i = 0; i < DEPLOY_LOG_LINES + 5; i++) deploy().log("shop", `l${i}`);
    expect(deploy().active?.logs).toHaveLength(DEPLOY_LOG_LINES);
    expect(deploy().active?.logs[0]).toBe("l5");
  });

  it("a finished deployment of another name leaves the card but becomes the last deployment", () => {
    deploy().start("shop");
    deploy().done("blog", "https://blog.norb.app");
    expect(deploy().active?.status).toBe("running");
    expect(deploy().lastDeploy).toMatchObject({ name: "blog", url: "https://blog.norb.app" });
    deploy().done("shop", "https://shop.norb.app");
    expect(deploy().active).toMatchObject({ status: "done", url: "https://shop.norb.app" });
    deploy().hydrate(null);
    expect(deploy()).toMatchObject({ active: null, lastDeploy: null });
  });
});
