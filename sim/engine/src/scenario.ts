import fs from "node:fs";
import path from "node:path";
import { isObj, type Obj } from "../../shared/validate";
import defaultScenario from "../scenarios/default.json";
import quickScenario from "../scenarios/quick.json";
import gateScenario from "../scenarios/gate.json";
import testingScenario from "../scenarios/testing.json";
import blocksScenario from "../scenarios/blocks.json";
import buildScenario from "../scenarios/build.json";
import commandScenario from "../scenarios/command.json";
import compactionScenario from "../scenarios/compaction.json";
import deployScenario from "../scenarios/deploy.json";
import designScenario from "../scenarios/design.json";
import keysScenario from "../scenarios/keys.json";
import longReplyScenario from "../scenarios/long-reply.json";
import researchScenario from "../scenarios/research.json";
import selfTestScenario from "../scenarios/self-test.json";
import settingsScenario from "../scenarios/settings.json";
import stoppedScenario from "../scenarios/stopped.json";
import terminalScenario from "../scenarios/terminal.json";
import updateScenario from "../scenarios/update.json";
import { DEPLOY_STEP_FIELDS } from "./steps/deploy";
import { DEV_STEP_FIELDS } from "./steps/dev";
import { FLOW_STEP_FIELDS } from "./steps/flows";
import { SETTINGS_STEP_FIELDS } from "./steps/settings";
import { TEST_SESSION_STEP_FIELDS } from "./testSession";

/**
 * A scenario is a list of steps, each an object whose `do` names the action. The accepted
 * fields of every action are listed in FIELDS; `sim/README.md` describes what each one sends.
 */
export interface Scenario {
  name: string;
  description: string;
  steps: ScenarioStep[];
}

export type ScenarioStep = Obj & { do: string };

type FieldType =
  "string" | "number" | "boolean" | "object" | "array" | "steps" | "text-or-lines" | "message";

/** Field name to type; a trailing "?" marks an optional field. */
const FIELDS: Record<string, Record<string, `${FieldType}` | `${FieldType}?`>> = {
  agent_start: { agent: "string?", resumed: "boolean?" },
  agent_done: { agent: "string?" },
  agent_failed: { agent: "string?", error: "string" },
  relay_round: {
    agent: "string?",
    channel: "string",
    model: "string?",
    round: "number?",
    label: "string?",
  },
  reason: {
    agent: "string?",
    text: "string",
    model: "string?",
    channel: "string?",
    round: "number?",
    model_label: "string?",
    tokens_per_second: "number?",
  },
  say: {
    agent: "string?",
    text: "string",
    model: "string?",
    channel: "string?",
    round: "number?",
    model_label: "string?",
    tokens_per_second: "number?",
  },
  tool: {
    agent: "string?",
    tool: "string",
    label: "string?",
    done_label: "string?",
    file_path: "string?",
    content: "string?",
    old: "string?",
    new: "string?",
    output: "string?",
    command: "string?",
    timeout_s: "number?",
    backgrounded: "boolean?",
    is_error: "boolean?",
    stream: "boolean?",
    sub_items: "array?",
    updates: "array?",
    model: "string?",
    channel: "string?",
    round: "number?",
    model_label: "string?",
  },
  command: {
    agent: "string?",
    command: "string",
    output: "text-or-lines?",
    exit_code: "number?",
    timeout_s: "number?",
    backgrounded: "boolean?",
  },
  questions: {
    agent: "string?",
    questions: "array",
    wait: "boolean?",
    blocking: "boolean?",
    discard: "boolean?",
  },
  questions_clear: {},
  gate: {
    request_type: "string",
    display_data: "object?",
    accept: "steps?",
    deny: "steps?",
  },
  phase: { phase: "string", milestone: "number?" },
  step: {
    milestone: "number",
    step_number: "number",
    title: "string?",
    brief: "string?",
    progress: "number?",
    status: "string?",
  },
  testing_step: {
    milestone: "number",
    step_number: "number",
    test_number: "number",
    title: "string?",
    brief: "string?",
    progress: "number?",
    status: "string?",
    checklist: "array?",
  },
  steps_cleared: {},
  step_removed: { milestone: "number", step_number: "number" },
  testing_step_removed: { milestone: "number", step_number: "number", test_number: "number" },
  planner_run: { cancelable: "boolean?" },
  planner_error: { error: "string" },
  ux_stage: { stage: "number", total: "number", label: "string" },
  agent_retry: {
    agent: "string?",
    attempt: "number",
    max_retries: "number",
    delay_ms: "number",
    error: "string",
    detail: "string?",
  },
  context_fill: { agent: "string?", tokens: "number", budget: "number" },
  dev_status: { status: "string", step_number: "number?", step_title: "string?" },
  rewind_point: {
    kind: "string?",
    gate: "boolean?",
    title: "string",
    lines_added: "number?",
    lines_removed: "number?",
    files_changed: "number?",
  },
  file_diff: {
    agent: "string?",
    filename: "string",
    hunks: "array",
    added: "number?",
    removed: "number?",
  },
  worked: { label: "string", ms: "number" },
  reply_suggestion: { agent: "string?", text: "string" },
  pause: { ms: "number" },
  designer_run: { request: "string" },
  send: { message: "message" },
  ...DEV_STEP_FIELDS,
  ...DEPLOY_STEP_FIELDS,
  ...SETTINGS_STEP_FIELDS,
  ...TEST_SESSION_STEP_FIELDS,
  ...FLOW_STEP_FIELDS,
};

export const ACTIONS = Object.keys(FIELDS);

function typeOk(type: FieldType, value: unknown): boolean {
  switch (type) {
    case "string":
      return typeof value === "string";
    case "number":
      return typeof value === "number" && Number.isFinite(value);
    case "boolean":
      return typeof value === "boolean";
    case "object":
      return isObj(value);
    case "array":
      return Array.isArray(value);
    case "steps":
      return Array.isArray(value);
    case "text-or-lines":
      return (
        typeof value === "string" ||
        (Array.isArray(value) && value.every((v) => typeof v === "string"))
      );
    case "message":
      return isObj(value) && typeof value.type === "string";
  }
}

function checkSteps(steps: unknown, where: string): ScenarioStep[] {
  if (!Array.isArray(steps)) throw new Error(`${where}: "steps" must be a list`);
  return steps.map((step, i) => {
    const at = `${where} step ${i + 1}`;
    if (!isObj(step) || typeof step.do !== "string") {
      throw new Error(`${at}: each step must be an object with a "do" action`);
    }
    const fields = FIELDS[step.do];
    if (!fields) throw new Error(`${at}: unknown action "${step.do}"`);
    for (const key of Object.keys(step)) {
      if (key !== "do" && !(key in fields)) {
        throw new Error(`${at} (${step.do}): unknown field "${key}"`);
      }
    }
    for (const [key, rule] of Object.entries(fields)) {
      const optional = rule.endsWith("?");
      const type = (optional ? rule.slice(0, -1) : rule) as FieldType;
      const value = step[key];
      if (value === undefined) {
        if (!optional) throw new Error(`${at} (${step.do}): field "${key}" is required`);
        continue;
      }
      if (!typeOk(type, value))
        throw new Error(`${at} (${step.do}): field "${key}" must be ${type}`);
      if (type === "steps") checkSteps(value, `${at} ${key}`);
    }
    return step as ScenarioStep;
  });
}

/** Checks a scenario document and returns it typed; throws with the place of the first fault. */
export function parseScenario(doc: unknown, fallbackName: string): Scenario {
  if (!isObj(doc)) throw new Error(`scenario ${fallbackName}: must be a JSON object`);
  const name = typeof doc.name === "string" && doc.name ? doc.name : fallbackName;
  const description = typeof doc.description === "string" ? doc.description : "";
  return { name, description, steps: checkSteps(doc.steps, `scenario ${name}`) };
}

/** The scenarios bundled into the program, so a bare `dist/index.js` still has them. */
export function builtinScenarios(): Scenario[] {
  return [
    parseScenario(defaultScenario, "default"),
    parseScenario(quickScenario, "quick"),
    parseScenario(gateScenario, "gate"),
    parseScenario(testingScenario, "testing"),
    parseScenario(blocksScenario, "blocks"),
    parseScenario(longReplyScenario, "long-reply"),
    parseScenario(researchScenario, "research"),
    parseScenario(buildScenario, "build"),
    parseScenario(compactionScenario, "compaction"),
    parseScenario(deployScenario, "deploy"),
    parseScenario(designScenario, "design"),
    parseScenario(selfTestScenario, "self-test"),
    parseScenario(settingsScenario, "settings"),
    parseScenario(keysScenario, "keys"),
    parseScenario(stoppedScenario, "stopped"),
    parseScenario(terminalScenario, "terminal"),
    parseScenario(commandScenario, "command"),
    parseScenario(updateScenario, "update"),
  ];
}

/** Reads every `*.json` in a folder; a broken file fails loudly rather than silently vanishing. */
export function loadScenarioDir(dir: string): Scenario[] {
  return fs
    .readdirSync(dir)
    .filter((f) => f.endsWith(".json"))
    .sort()
    .map((f) => {
      const file = path.join(dir, f);
      let doc: unknown;
      try {
        doc = JSON.parse(fs.readFileSync(file, "utf8"));
      } catch (err) {
        throw new Error(`scenario file ${file}: ${(err as Error).message}`);
      }
      return parseScenario(doc, path.basename(f, ".json"));
    });
}

/** Replaces `{{name}}` in every string of a JSON value. Unknown names stay as they are. */
export function fillTemplate<T>(value: T, vars: Record<string, string>): T {
  if (typeof value === "string") {
    return value.replace(/\{\{([a-z_.]+)\}\}/g, (whole, key: string) => vars[key] ?? whole) as T;
  }
  if (Array.isArray(value)) return value.map((v) => fillTemplate(v, vars)) as T;
  if (isObj(value)) {
    return Object.fromEntries(
      Object.entries(value).map(([k, v]) => [k, fillTemplate(v, vars)]),
    ) as T;
  }
  return value;
}
