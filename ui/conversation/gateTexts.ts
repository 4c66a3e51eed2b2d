// The words on a request gate card, chosen by the kind of request.

export interface GateTexts {
  accept: string;
  deny: string;
  title: string;
  subtitle: string;
  description: string;
  resolved: string;
  steps?: Array<{ step: number; title: string }>;
}

const BY_TYPE: Record<string, GateTexts> = {
  rewrite_plan: {
    accept: "Rewrite Plan",
    deny: "Keep Current Plan",
    title: "Redo the Plan",
    subtitle: "Start the plan from scratch",
    description:
      "We'll throw out the current plan and create a new one based on what you just told us.",
    resolved: "Approved — Rewriting plan",
  },
  start_design: {
    accept: "Start Design",
    deny: "Not Yet",
    title: "Design Your App",
    subtitle: "Next up: the look of your app",
    description:
      "The Designer sketches your app on the Design Canvas so you can shape how it looks before we build it.",
    resolved: "Approved — Starting design",
  },
  rewrite_designs: {
    accept: "Rewrite Designs",
    deny: "Keep Current Designs",
    title: "Redo the Designs",
    subtitle: "Start the designs from scratch",
    description: "We'll throw out the current designs and generate new ones for you to pick from.",
    resolved: "Approved — Rewriting designs",
  },
  start_development: {
    accept: "Start Building",
    deny: "Not Yet",
    title: "Build Your App",
    subtitle: "Next up: writing the code",
    description:
      "We'll start writing the actual code for your app. You can watch the progress in the panel below and test it when it's done.",
    resolved: "Approved — Building your app",
  },
  request_step: {
    accept: "Build This Step",
    deny: "Not Yet",
    title: "Build This Step",
    subtitle: "Writing and checking the code",
    description:
      "We'll build this step with the full Developer Agent and then check it. You can watch the progress in the panel below.",
    resolved: "Approved — Building the step",
  },
  send_notes_to_devs: {
    accept: "Send to Developer",
    deny: "Not Now",
    title: "Fix These Issues",
    subtitle: "Sending your feedback to the developer",
    description:
      "We'll pass your feedback along and fix the issues you reported. You'll see the progress below.",
    resolved: "Sent — Fixing your issues",
  },
  start_next_step: {
    accept: "Start Next Step",
    deny: "Stay Here",
    title: "Move On to the Next Step",
    subtitle: "Continue building your app",
    description:
      "We'll move on to the next part of your app. We'll plan it out first, then start building it automatically.",
    resolved: "Moving to next step",
  },
  request_new_step: {
    accept: "Approve",
    deny: "Discard",
    title: "Update the Plan",
    subtitle: "Review the requested change",
    description:
      "The Planner will change your plan as described below. Approve to apply it, or discard to leave the plan as it is.",
    resolved: "Plan updated",
  },
  send_to_developer_agent: {
    accept: "Send to Developer",
    deny: "Discard",
    title: "Send an Instruction to the Developer",
    subtitle: "Review the instruction below",
    description:
      "This instruction will be handed to the developer the next time it builds. Approve to queue it, or discard to leave it out.",
    resolved: "Sent to the developer",
  },
};

const OTHER: GateTexts = {
  accept: "Accept",
  deny: "Deny",
  title: "Action Required",
  subtitle: "Approval needed",
  description: "Please approve or deny this action to continue.",
  resolved: "Approved",
};

const PHASES: Record<string, { label: string; blurb: string }> = {
  review: {
    label: "Review",
    blurb:
      "Your idea gets double-checked for missed edge cases and brought up to date before any planning.",
  },
  ux_planning: {
    label: "UX Planning",
    blurb:
      "Focused planning passes map every screen, flow, and feedback state of your app — and a critique pass double-checks them. You'll review the result.",
  },
  design: {
    label: "Design",
    blurb:
      "Shape how your app looks with the Designer on the Design Canvas. This phase is optional.",
  },
  planning: {
    label: "Build Planning",
    blurb:
      "The work gets broken into milestones and steps. You'll review the plan before anything is built.",
  },
  development: {
    label: "Development",
    blurb: "The developer agents start building your app, step by step.",
  },
  testing: { label: "Testing", blurb: "The step gets checked before moving on." },
};

function validSteps(value: unknown): Array<{ step: number; title: string }> {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry: unknown) => {
    if (entry === null || typeof entry !== "object") return [];
    const { step, title } = entry as Record<string, unknown>;
    return typeof step === "number" && typeof title === "string" ? [{ step, title }] : [];
  });
}

export function gateTexts(requestType: string, displayData: Record<string, unknown>): GateTexts {
  if (requestType === "request_step") {
    const steps = validSteps(displayData.steps);
    if (steps.length > 1) {
      return {
        accept: `Build ${steps.length} Steps`,
        deny: "Not Yet",
        title: "Build These Steps",
        subtitle: `${steps.length} steps, built back-to-back`,
        description:
          "These steps run one after another with nothing for you to check in between. If anything goes wrong, the rest stop automatically. You'll get one summary and test at the end.",
        resolved: "Approved — Building the steps",
        steps,
      };
    }
  }
  if (requestType === "request_next_phase") {
    const next = displayData.next_phase;
    // Request types and phases come from the Engine: inherited keys never match.
    const phase =
      typeof next === "string" && Object.hasOwn(PHASES, next) ? PHASES[next] : undefined;
    const label = phase?.label ?? "the next phase";
    return {
      accept: phase ? `Move to ${phase.label}` : "Move to Next Phase",
      deny: "Stay Here",
      title: `Move on to ${label}`,
      subtitle: `Next up: ${label}`,
      description: phase?.blurb ?? "Move to the next phase of building your app.",
      resolved: `Moving to ${label}`,
    };
  }
  return (Object.hasOwn(BY_TYPE, requestType) ? BY_TYPE[requestType] : undefined) ?? OTHER;
}
