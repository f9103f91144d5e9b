// The PIN step of the dialogs that ask someone to authorise or confirm: the
// field itself, and the check that Enter on its form runs.
import { useState, type FormEvent } from "react";
import { pinInputAttributes } from "../../styles/pinInput";
import { useDialogAction, type DialogAction } from "./dialogAction";

/** The focused PIN field, its label before it. */
export function PinField({ label }: { label: string }) {
  return (
    <label>
      {label} <input {...pinInputAttributes} autoFocus />
    </label>
  );
}

/** The progress line a PIN check shows while it runs. */
export const PIN_CHECKING = "Verificando…";

export interface PinEntry extends DialogAction {
  /**
   * Enter on the form holding the PIN field: takes the PIN out of the field, shows
   * `progress` ("Verificando…") and runs `check` with it. Ignored while something runs.
   */
  submitPin(event: FormEvent<HTMLFormElement>, check: (pin: string) => Promise<void>): void;
  /** "Verificando…" while a PIN check runs, else null: shown as progress, not as an alert. */
  progress: string | null;
}

export function usePinEntry(setMessage: (text: string | null) => void): PinEntry {
  const action = useDialogAction(setMessage);
  const [checking, setChecking] = useState(false);

  function submitPin(event: FormEvent<HTMLFormElement>, check: (pin: string) => Promise<void>) {
    event.preventDefault();
    const field = event.currentTarget.elements.namedItem("pin") as HTMLInputElement;
    const pin = field.value;
    void action.run(async () => {
      field.value = "";
      setMessage(null);
      setChecking(true);
      try {
        await check(pin);
      } finally {
        setChecking(false);
      }
    });
  }

  return { ...action, submitPin, progress: checking ? PIN_CHECKING : null };
}
