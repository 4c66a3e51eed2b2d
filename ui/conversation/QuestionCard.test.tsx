import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useConnectionStore } from "../engine/connectionStore";
import { setCurrentSocket } from "../engine/socket";
import { recordingSocket, resetEngineState } from "../engine/testSupport";
import { useConversationStore } from "./conversationStore";
import { NOT_CONNECTED_NOTICE } from "./composerStore";
import { emptyDrafts, useDraftStore } from "./draftStore";
import { useQuestionBatchStore } from "./questionBatchStore";
import type { AgentQuestionsBlock, Question } from "./messageModel";
import { QuestionCard } from "./QuestionCard";
import { DevQuestionForm } from "../workspace/dev/DevQuestionForm";

let frames: unknown[];

const questions: Question[] = [
  { id: "stack", type: "single", question: "Which stack?", options: ["React", "Vue"] },
  { id: "name", type: "text", question: "App name?" },
  { id: "bad", type: "single", question: "Only one option", options: ["Solo"] },
];

/** The card as the chat shows it, following the block in the store. */
function CardFromStore() {
  const block = useConversationStore((s) =>
    s.messages.flatMap((m) => m.blocks).find((b) => b.type === "agent_questions"),
  ) as AgentQuestionsBlock | undefined;
  return block ? (
    <QuestionCard
      batchId={block.batchId}
      questions={block.questions}
      status={block.status}
      answers={block.answers}
    />
  ) : null;
}

beforeEach(() => {
  resetEngineState();
  useDraftStore.setState({ drafts: emptyDrafts() });
  frames = [];
  setCurrentSocket(recordingSocket(frames));
  useConnectionStore.setState({ connected: true });
  const chat = useConversationStore.getState();
  chat.startStreaming("reply", "main");
  chat.finalizeStreamingQuestions("reply", "b1", questions);
});

afterEach(() => setCurrentSocket(null));

describe("QuestionCard", () => {
  it("skipping sends an empty answers object and summarizes every question as skipped", () => {
    render(<CardFromStore />);
    expect(screen.getByText("2 questions")).toBeTruthy();
    expect(screen.getByText("Waiting for user to answer…")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Skip Questions" }));
    expect(frames).toEqual([{ type: "submit_questions", data: { batch_id: "b1", answers: {} } }]);
    expect(screen.getByText("2 questions answered")).toBeTruthy();
    expect(screen.getAllByRole("listitem").map((li) => li.textContent)).toEqual([
      "Which stack?: (skipped)",
      "App name?: (skipped)",
    ]);
  });

  it("sends what was filled in, keyed by question id, and clears the drafts", () => {
    render(<CardFromStore />);
    fireEvent.click(screen.getByRole("button", { name: "Vue" }));
    fireEvent.click(screen.getByRole("button", { name: "React" }));
    fireEvent.change(screen.getByLabelText("Note for: App name?"), { target: { value: "short" } });
    expect(useDraftStore.getState().getQuestionDraft("b1", "stack")?.selected).toEqual(["React"]);
    fireEvent.click(screen.getByRole("button", { name: "Submit answers" }));
    expect(screen.getByRole("button", { name: /2 questions answered/ })).toBeTruthy();
    expect(frames).toEqual([
      {
        type: "submit_questions",
        data: {
          batch_id: "b1",
          answers: {
            stack: { selected: ["React"], text: "", note: "" },
            name: { selected: [], text: "", note: "short" },
          },
        },
      },
    ]);
    expect(useDraftStore.getState().raw().questions).toEqual({});
  });

  it("brings back answer drafts when the card is shown again", () => {
    const first = render(<CardFromStore />);
    fireEvent.change(screen.getByRole("textbox", { name: "App name?" }), {
      target: { value: "Norbit" },
    });
    first.unmount();
    render(<CardFromStore />);
    expect((screen.getByRole("textbox", { name: "App name?" }) as HTMLInputElement).value).toBe(
      "Norbit",
    );
    fireEvent.keyDown(screen.getByLabelText("Note for: Which stack?"), {
      key: "Enter",
      ctrlKey: true,
    });
    expect(frames).toEqual([
      {
        type: "submit_questions",
        data: { batch_id: "b1", answers: { name: { selected: [], text: "Norbit", note: "" } } },
      },
    ]);
  });

  it("keeps the answers and says so while the Engine link is down", () => {
    useQuestionBatchStore.getState().setPendingMain("b1", questions);
    useConnectionStore.setState({ connected: false });
    render(<CardFromStore />);
    fireEvent.click(screen.getByRole("button", { name: "Vue" }));
    fireEvent.click(screen.getByRole("button", { name: "Submit answers" }));

    expect(screen.getByRole("alert").textContent).toBe(NOT_CONNECTED_NOTICE);
    expect(frames).toEqual([]);
    expect(screen.getByText("Waiting for user to answer…")).toBeTruthy();
    expect(useQuestionBatchStore.getState().pendingMainBatch?.batchId).toBe("b1");
    expect(useDraftStore.getState().getQuestionDraft("b1", "stack")?.selected).toEqual(["Vue"]);

    // Back online, the same click sends what was kept, without waiting out the double-submit guard.
    act(() => useConnectionStore.setState({ connected: true }));
    fireEvent.click(screen.getByRole("button", { name: "Submit answers" }));
    expect(frames).toEqual([
      {
        type: "submit_questions",
        data: { batch_id: "b1", answers: { stack: { selected: ["Vue"], text: "", note: "" } } },
      },
    ]);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("2 questions answered")).toBeTruthy();
  });
});

describe("question ids that every plain object has as members", () => {
  const ids = ["constructor", "toString", "valueOf", "__proto__"];
  const named: Question[] = ids.map((id) => ({ id, type: "text", question: `Q ${id}?` }));
  const answers = Object.fromEntries(
    ids.map((id) => [id, { selected: [], text: `A ${id}`, note: "" }]),
  );

  it.each([
    {
      form: "chat card",
      draw: (status: "pending" | "answered", given?: unknown) => (
        <QuestionCard batchId="b2" questions={named} status={status} answers={given} />
      ),
      submit: "Submit answers",
    },
    {
      form: "developer form",
      draw: (status: "pending" | "answered", given?: unknown) => (
        <DevQuestionForm
          batch={{
            batchId: "b2",
            blocking: false,
            questions: named,
            status,
            createdAt: 0,
            answers: given,
          }}
          variant="stream"
        />
      ),
      submit: "Submit",
    },
  ])("the $form keeps, sends and shows an answer to each", ({ draw, submit }) => {
    const pending = render(draw("pending"));
    for (const id of ids) {
      fireEvent.change(screen.getByLabelText(`Note for: Q ${id}?`), {
        target: { value: `N ${id}` },
      });
    }
    fireEvent.click(screen.getByRole("button", { name: submit }));
    const sent = frames.find((f) => (f as { type: string }).type === "submit_questions") as {
      data: { answers: Record<string, { note: string }> };
    };
    expect(Object.keys(sent.data.answers)).toEqual(ids);
    expect(Object.values(sent.data.answers).map((a) => a.note)).toEqual(ids.map((i) => `N ${i}`));
    pending.unmount();
    // The same batch drawn again from stored drafts, then answered.
    render(draw("pending")).unmount();
    const done = render(draw("answered", answers));
    expect(done.container.textContent).not.toContain("function");
  });
});
