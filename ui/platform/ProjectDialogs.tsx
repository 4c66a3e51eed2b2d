import { FileText } from "lucide-react";
import { createElement, useEffect, useId, useMemo, useRef, useState } from "react";
import { openFolderDialog } from "../shell/dialogs";
import { api, type ProjectFields, type ProjectRecord } from "./api";
import {
  CODE_LENGTH,
  confirmationMatches,
  confirmOutcome,
  pastedCode,
  RESEND_LOCK_S,
  type DeleteScreen,
} from "./deleteFlow";
import { filterIconCategories } from "./iconCatalog";
import { Modal, useModalExit } from "./Modal";
import { createAndOpenProject, useProjectDialogStore } from "./projectDialogStore";
import {
  DESCRIPTION_LIMIT,
  fullProjectPath,
  hostPathStyle,
  LOCATION_PLACEHOLDER,
  NAME_LIMIT,
  proposeFreeName,
  spacedIconName,
} from "./projectNames";
import { projectIcon, useProjectIconsLoaded } from "./projectIconSet";
import { useProjectStore } from "./projectStore";

const NAME_DEBOUNCE_MS = 300;
const PATH_DEBOUNCE_MS = 400;
const FIELD_SLACK = 10;

function errorText(error: unknown, fallback: string): string {
  return error instanceof Error && error.message !== "" ? error.message : fallback;
}

/** The error line, then "Cancel" and the dialog's primary action. */
function DialogFooter(props: {
  error: string | null;
  onCancel: () => void;
  action: string;
  disabled: boolean;
  onAction: () => void;
}) {
  return (
    <>
      {props.error !== null && <p className="platform-modal__error">{props.error}</p>}
      <div className="platform-modal__actions">
        <button type="button" onClick={props.onCancel}>
          Cancel
        </button>
        <button
          type="button"
          className="is-primary"
          disabled={props.disabled}
          onClick={props.onAction}
        >
          {props.action}
        </button>
      </div>
    </>
  );
}

/** The project's icon glyph, or the file glyph when it has none (or the icon set is loading). */
export function ProjectGlyph({ icon, size = 16 }: { icon?: string | null; size?: number }) {
  useProjectIconsLoaded();
  return createElement(projectIcon(icon) ?? FileText, { size, "aria-hidden": true });
}

type NameMessage = { text: string; proposal?: string } | null;

/** The debounced name check shared by the create and edit dialogs. */
function useNameCheck(name: string, mode: { required: boolean; self?: ProjectRecord }) {
  const [message, setMessage] = useState<NameMessage>(null);
  const { required, self } = mode;
  useEffect(() => {
    let live = true;
    const timer = setTimeout(() => {
      const typed = name.trim();
      if (typed === "") {
        setMessage(required ? { text: "Name is required" } : null);
        return;
      }
      if (typed.length > NAME_LIMIT) {
        setMessage({ text: `Name must be ${NAME_LIMIT} characters or fewer` });
        return;
      }
      if (self !== undefined && typed.toLowerCase() === self.name.toLowerCase()) {
        setMessage(null);
        return;
      }
      api.listProjects().then(
        (list) => {
          if (!live) return;
          const taken = list.filter((p) => p.id !== self?.id).map((p) => p.name);
          const proposal = proposeFreeName(typed, taken);
          setMessage(
            proposal === null
              ? null
              : { text: "A project with this name already exists, try", proposal },
          );
        },
        () => live && setMessage(null),
      );
    }, NAME_DEBOUNCE_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [name, required, self]);
  return message;
}

function Counter({ id, length, limit }: { id: string; length: number; limit: number }) {
  return (
    <span id={id} className={`project-field__counter${length > limit ? " is-over" : ""}`}>
      {length}/{limit}
    </span>
  );
}

/**
 * A field's label: the text alone names the field (not its placeholder, counter or buttons);
 * a required field says so to assistive technology as well as with its asterisk.
 */
function FieldLabel({
  htmlFor,
  text,
  required,
}: {
  htmlFor: string;
  text: string;
  required?: boolean;
}) {
  return (
    <label htmlFor={htmlFor}>
      {text}
      {required && <span aria-hidden> *</span>}
    </label>
  );
}

function NameAndDescription(props: {
  name: string;
  description: string;
  onName: (value: string) => void;
  onDescription: (value: string) => void;
  nameMessage: NameMessage;
  autoFocus?: boolean;
}) {
  const { name, description, onName, onDescription, nameMessage } = props;
  const descriptionTooLong = description.length > DESCRIPTION_LIMIT;
  const ids = useId();
  return (
    <>
      <div className="project-field">
        <FieldLabel htmlFor={`${ids}-name`} text="Project Name" required />
        <input
          id={`${ids}-name`}
          value={name}
          placeholder="My Web App"
          maxLength={NAME_LIMIT + FIELD_SLACK}
          aria-required="true"
          aria-describedby={`${ids}-name-count`}
          autoFocus={props.autoFocus}
          onChange={(event) => onName(event.target.value)}
        />
        <Counter id={`${ids}-name-count`} length={name.length} limit={NAME_LIMIT} />
      </div>
      {nameMessage !== null && (
        <p className="project-field__message" role="alert">
          {nameMessage.text}
          {nameMessage.proposal !== undefined && (
            <>
              {" "}
              <button
                type="button"
                className="project-field__chip"
                onClick={() => onName(nameMessage.proposal ?? "")}
              >
                <code>{nameMessage.proposal}</code>
              </button>{" "}
              instead?
            </>
          )}
        </p>
      )}
      <div className="project-field">
        <FieldLabel htmlFor={`${ids}-description`} text="Project Description" />
        <textarea
          id={`${ids}-description`}
          aria-describedby={`${ids}-description-count`}
          rows={2}
          value={description}
          placeholder="A brief description of your project"
          maxLength={DESCRIPTION_LIMIT + FIELD_SLACK}
          onChange={(event) => onDescription(event.target.value)}
          onInput={(event) => {
            const area = event.currentTarget;
            area.style.height = "auto";
            area.style.height = `${area.scrollHeight}px`;
          }}
        />
        <Counter
          id={`${ids}-description-count`}
          length={description.length}
          limit={DESCRIPTION_LIMIT}
        />
      </div>
      {descriptionTooLong && (
        <p className="project-field__message" role="alert">
          Description must be {DESCRIPTION_LIMIT} characters or fewer
        </p>
      )}
    </>
  );
}

export function CreateProjectDialog({ onClosed }: { onClosed: () => void }) {
  const { closing, close } = useModalExit(onClosed);
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [location, setLocation] = useState("");
  /** The last full path the Engine already had a project at. */
  const [takenPath, setTakenPath] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const nameMessage = useNameCheck(
    name,
    useMemo(() => ({ required: false }), []),
  );
  const ids = useId();

  const pathStyle = useMemo(() => hostPathStyle(), []);
  const trimmedName = name.trim();
  const preview =
    trimmedName !== "" && location !== "" ? fullProjectPath(location, name, pathStyle) : null;

  useEffect(() => {
    if (preview === null) return;
    let live = true;
    const timer = setTimeout(() => {
      api.checkPathExists(preview).then(
        (exists) => live && setTakenPath(exists ? preview : null),
        () => undefined,
      );
    }, PATH_DEBOUNCE_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [preview]);

  const pathTaken = preview !== null && takenPath === preview;
  const blocked = nameMessage !== null || description.length > DESCRIPTION_LIMIT || pathTaken;
  const canCreate = !blocked && trimmedName !== "" && location !== "" && !busy;

  const submit = async () => {
    if (!canCreate) return;
    setBusy(true);
    setError(null);
    try {
      await createAndOpenProject(trimmedName, description.trim(), location);
      close();
    } catch (failure) {
      setError(errorText(failure, "Failed to create project"));
      setBusy(false);
    }
  };

  return (
    <Modal closing={closing} onBackdrop={close} label="Create New Project">
      <h2 className="platform-modal__title">Create New Project</h2>
      <NameAndDescription
        name={name}
        description={description}
        onName={setName}
        onDescription={setDescription}
        nameMessage={nameMessage}
        autoFocus
      />
      <div className="project-field">
        <FieldLabel htmlFor={`${ids}-location`} text="Location" required />
        <div className="project-field__row">
          <input
            id={`${ids}-location`}
            aria-required="true"
            value={location}
            placeholder={LOCATION_PLACEHOLDER[pathStyle]}
            onChange={(event) => setLocation(event.target.value)}
          />
          <button
            type="button"
            onClick={() =>
              void openFolderDialog().then(
                (folder) => folder !== null && setLocation(folder),
                () => undefined,
              )
            }
          >
            Browse
          </button>
        </div>
      </div>
      {preview !== null && <p className="project-field__preview">{preview}</p>}
      {pathTaken && (
        <p className="project-field__message" role="alert">
          A project already exists at this path
        </p>
      )}
      <DialogFooter
        error={error}
        onCancel={close}
        action={busy ? "Creating..." : "Create Project"}
        disabled={!canCreate}
        onAction={() => void submit()}
      />
    </Modal>
  );
}

export function IconPicker(props: {
  current: string | null;
  onPick: (name: string) => void;
  onClosed: () => void;
}) {
  const { closing, close } = useModalExit(props.onClosed);
  const [query, setQuery] = useState("");
  const iconsLoaded = useProjectIconsLoaded();
  const categories = useMemo(
    () => (iconsLoaded ? filterIconCategories(query, (n) => projectIcon(n) !== null) : []),
    [query, iconsLoaded],
  );
  return (
    <Modal closing={closing} onBackdrop={close} label="Choose an Icon">
      <h2 className="platform-modal__title">Choose an Icon</h2>
      <input
        className="platform-modal__field"
        placeholder="Search icons..."
        value={query}
        autoFocus
        onChange={(event) => setQuery(event.target.value)}
      />
      <div className="icon-picker__body">
        {!iconsLoaded ? (
          <p>Loading icons…</p>
        ) : categories.length === 0 ? (
          <p>No icons match &quot;{query.trim()}&quot;</p>
        ) : (
          categories.map((category) => (
            <section key={category.name}>
              <h3 className="icon-picker__heading">{category.name}</h3>
              <div className="icon-picker__grid">
                {category.icons.map((name, index) => {
                  const Glyph = projectIcon(name);
                  if (Glyph === null) return null;
                  return (
                    <button
                      key={`${name}-${index}`}
                      type="button"
                      title={spacedIconName(name)}
                      aria-label={spacedIconName(name)}
                      className={name === props.current ? "is-current" : undefined}
                      onClick={() => {
                        props.onPick(name);
                        close();
                      }}
                    >
                      <Glyph size={20} aria-hidden />
                    </button>
                  );
                })}
              </div>
            </section>
          ))
        )}
      </div>
    </Modal>
  );
}

export function EditProjectDialog(props: { project: ProjectRecord; onClosed: () => void }) {
  const { project } = props;
  const { closing, close } = useModalExit(props.onClosed);
  const [name, setName] = useState(project.name);
  const [description, setDescription] = useState(project.description ?? "");
  const [icon, setIcon] = useState<string | null>(project.icon ?? null);
  const [picking, setPicking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const nameMessage = useNameCheck(
    name,
    useMemo(() => ({ required: true, self: project }), [project]),
  );

  const changes: ProjectFields = {};
  if (name.trim() !== project.name) changes.name = name.trim();
  if (description.trim() !== (project.description ?? "")) changes.description = description.trim();
  if (icon !== (project.icon ?? null)) changes.icon = icon;
  const changed = Object.keys(changes).length > 0;
  const canSave =
    nameMessage === null &&
    description.length <= DESCRIPTION_LIMIT &&
    changed &&
    name.trim() !== "" &&
    !busy;

  const save = async () => {
    if (!canSave) return;
    setBusy(true);
    setError(null);
    try {
      await useProjectStore.getState().updateProject(project.id, changes);
      close();
    } catch (failure) {
      setError(errorText(failure, "Failed to update project"));
      setBusy(false);
    }
  };

  return (
    <>
      <Modal closing={closing} onBackdrop={close} label="Edit Project Details">
        <h2 className="platform-modal__title">Edit Project Details</h2>
        <NameAndDescription
          name={name}
          description={description}
          onName={setName}
          onDescription={setDescription}
          nameMessage={nameMessage}
        />
        <div className="project-field">
          <span>Project Icon</span>
          <div className="project-field__row">
            <span className={`project-icon-tile${icon ? " is-set" : ""}`}>
              <ProjectGlyph icon={icon} size={20} />
            </span>
            <span>{icon ? spacedIconName(icon) : "File Text"}</span>
            <button type="button" onClick={() => setPicking(true)}>
              Change Icon
            </button>
            {icon !== null && (
              <button type="button" onClick={() => setIcon(null)}>
                Reset
              </button>
            )}
          </div>
        </div>
        <DialogFooter
          error={error}
          onCancel={close}
          action={busy ? "Saving..." : "Save Changes"}
          disabled={!canSave}
          onAction={() => void save()}
        />
      </Modal>
      {picking && <IconPicker current={icon} onPick={setIcon} onClosed={() => setPicking(false)} />}
    </>
  );
}

type CodeStatus = "idle" | "correct" | "incorrect";

export function DeleteProjectDialog(props: { project: ProjectRecord; onClosed: () => void }) {
  const { project } = props;
  const [deleted, setDeleted] = useState(false);
  const { closing, close } = useModalExit(() => {
    if (deleted) useProjectStore.getState().removeProject(project.id);
    props.onClosed();
  });
  const [screen, setScreen] = useState<DeleteScreen>("confirm");
  const [typed, setTyped] = useState("");
  const [maskedEmail, setMaskedEmail] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [boxes, setBoxes] = useState<string[]>(() => Array<string>(CODE_LENGTH).fill(""));
  const [status, setStatus] = useState<CodeStatus>("idle");
  const [lockLeft, setLockLeft] = useState(0);
  const typedField = useRef<HTMLInputElement>(null);
  const boxRefs = useRef<Array<HTMLInputElement | null>>([]);

  const finish = () => {
    setDeleted(true);
    close();
  };

  useEffect(() => {
    if (screen !== "type_text" && screen !== "verify_code") return;
    const timer = setTimeout(() => {
      if (screen === "type_text") typedField.current?.focus();
      else boxRefs.current[0]?.focus();
    }, 100);
    return () => clearTimeout(timer);
  }, [screen]);

  useEffect(() => {
    if (lockLeft <= 0) return;
    const timer = setTimeout(() => setLockLeft((left) => left - 1), 1000);
    return () => clearTimeout(timer);
  }, [lockLeft]);

  const run = async (request: () => Promise<void>, fallback: string) => {
    setBusy(true);
    setError(null);
    try {
      await request();
    } catch (failure) {
      setError(errorText(failure, fallback));
    } finally {
      setBusy(false);
    }
  };

  const sendConfirm = () => {
    if (busy || !confirmationMatches(typed, project.name)) return;
    void run(async () => {
      const outcome = confirmOutcome(await api.deleteConfirm(project.id, typed.trim()));
      if (outcome.kind === "deleted") finish();
      else if (outcome.kind === "screen") {
        if (outcome.screen === "verify_code") setMaskedEmail(outcome.maskedEmail);
        setScreen(outcome.screen);
      }
    }, "Failed to confirm deletion");
  };

  const sendFinal = () => {
    if (busy) return;
    void run(async () => {
      await api.deleteFinalConfirm(project.id);
      finish();
    }, "Failed to delete project");
  };

  const verify = (code: string[]) => {
    api.deleteVerifyCode(project.id, code.join("")).then(
      (answer) => setStatus(answer?.valid === true ? "correct" : "incorrect"),
      () => setStatus("incorrect"),
    );
  };

  const editBox = (index: number, value: string) => {
    const next = [...boxes];
    next[index] = value.slice(-1);
    setBoxes(next);
    setStatus("idle");
    if (value !== "" && index < CODE_LENGTH - 1) boxRefs.current[index + 1]?.focus();
    if (next.every((box) => box !== "")) verify(next);
  };

  const resend = () => {
    api.deleteResendCode(project.id).catch(() => undefined);
    setBoxes(Array<string>(CODE_LENGTH).fill(""));
    setStatus("idle");
    boxRefs.current[0]?.focus();
    setLockLeft(RESEND_LOCK_S);
  };

  const quoted = (
    <>
      {" "}
      <strong>&quot;{project.name}&quot;</strong>
    </>
  );

  return (
    <Modal closing={closing} onBackdrop={close} label="Delete Project">
      <h2 className="platform-modal__title">Delete Project</h2>
      {screen === "confirm" && (
        <>
          <p className="platform-modal__text">
            This action cannot be undone. Are you sure you want to delete{quoted}?
          </p>
          <div className="platform-modal__actions">
            <button type="button" className="is-danger" onClick={() => setScreen("type_text")}>
              Yes, I am sure
            </button>
          </div>
        </>
      )}
      {screen === "type_text" && (
        <>
          <p className="platform-modal__text">Type the project name{quoted} to confirm.</p>
          <input
            ref={typedField}
            className="platform-modal__field"
            placeholder={project.name}
            value={typed}
            onChange={(event) => setTyped(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === "Enter") sendConfirm();
            }}
          />
          <div className="platform-modal__actions">
            <button
              type="button"
              className="is-danger"
              disabled={busy || !confirmationMatches(typed, project.name)}
              onClick={sendConfirm}
            >
              {busy ? "Deleting..." : "Delete Project"}
            </button>
          </div>
        </>
      )}
      {screen === "final_confirm" && (
        <>
          <p className="platform-modal__text">Confirm deletion one more time.</p>
          <div className="platform-modal__actions">
            <button type="button" className="is-danger" disabled={busy} onClick={sendFinal}>
              {busy ? "Deleting..." : "Delete Project"}
            </button>
          </div>
        </>
      )}
      {screen === "verify_code" && (
        <>
          <p className="platform-modal__text">
            Since this is a Developed project, we have sent you a verification code to{" "}
            <strong>{maskedEmail}</strong>
          </p>
          <div className={`delete-code is-${status}`}>
            {boxes.map((box, index) => (
              <input
                key={index}
                ref={(element) => {
                  boxRefs.current[index] = element;
                }}
                aria-label={`Code digit ${index + 1}`}
                inputMode="numeric"
                value={box}
                onChange={(event) => editBox(index, event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === "Backspace" && box === "" && index > 0) {
                    event.preventDefault();
                    const next = [...boxes];
                    next[index - 1] = "";
                    setBoxes(next);
                    setStatus("idle");
                    boxRefs.current[index - 1]?.focus();
                  }
                }}
                onPaste={
                  index === 0
                    ? (event) => {
                        event.preventDefault();
                        const pasted = pastedCode(event.clipboardData.getData("text"));
                        setBoxes(pasted.boxes);
                        setStatus("idle");
                        boxRefs.current[pasted.focus]?.focus();
                        if (pasted.complete) verify(pasted.boxes);
                      }
                    : undefined
                }
              />
            ))}
          </div>
          <div className="platform-modal__actions">
            <button type="button" disabled={lockLeft > 0} onClick={resend}>
              {lockLeft > 0 ? `Resend Code (${lockLeft}s)` : "Resend Code"}
            </button>
            <button
              type="button"
              className="is-danger"
              disabled={status !== "correct"}
              onClick={finish}
            >
              Delete Project
            </button>
          </div>
        </>
      )}
      {error !== null && <p className="platform-modal__error">{error}</p>}
      <div className="platform-modal__actions">
        <button type="button" onClick={close}>
          Cancel
        </button>
      </div>
    </Modal>
  );
}

/** Whichever project dialog is open. */
export function ProjectDialogs() {
  const dialog = useProjectDialogStore((state) => state.dialog);
  const closeDialog = useProjectDialogStore((state) => state.close);
  if (dialog === null) return null;
  if (dialog.kind === "create") return <CreateProjectDialog onClosed={closeDialog} />;
  if (dialog.kind === "edit") {
    return (
      <EditProjectDialog key={dialog.project.id} project={dialog.project} onClosed={closeDialog} />
    );
  }
  return (
    <DeleteProjectDialog key={dialog.project.id} project={dialog.project} onClosed={closeDialog} />
  );
}
