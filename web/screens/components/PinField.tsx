// The PIN step of the dialogs that ask someone to authorise or confirm: the
// field itself, and the check that Enter on its form runs.
import type { FormEvent } from "react";
import { pinInputAttributes } from "../../styles/pinInput";
import { useDialogAction, type DialogAction } from "../dialogAction";

/** The focused PIN field, its label before it. */
export function PinField({ label }: { label: string }) {
  return (
    <label>
      {label} <input {...pinInputAttributes} autoFocus />
    </label>
  );
}

export interface PinEntry extends DialogAction {
  /**
   * Enter on the form holding the PIN field: takes the PIN out of the field, shows
   * "Verificando…" and runs `check` with it. Ignored while something runs.
   */
  submitPin(event: FormEvent<HTMLFormElement>, check: (pin: string) => Promise<void>): void;
}

export function usePinEntry(setMessage: (text: string | null) => void): PinEntry {
  const action = useDialogAction(setMessage);

  function submitPin(event: FormEvent<HTMLFormElement>, check: (pin: string) => Promise<void>) {
    event.preventDefault();
    if (action.busy) return;
    const field = event.currentTarget.elements.namedItem("pin") as HTMLInputElement;
    const pin = field.value;
    field.value = "";
    setMessage("Verificando…");
    void action.run(() => check(pin));
  }

  return { ...action, submitPin };
}
