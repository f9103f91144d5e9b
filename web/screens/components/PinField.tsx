// The PIN step of the dialogs that ask someone to authorise or confirm: the
// field itself, and the check that Enter on its form runs.
import { useState, type FormEvent } from "react";
import { pinInputAttributes } from "../../styles/pinInput";
import { errorText } from "../errorText";

/** The focused PIN field, its label before it. */
export function PinField({ label }: { label: string }) {
  return (
    <label>
      {label} <input {...pinInputAttributes} autoFocus />
    </label>
  );
}

export interface PinEntry {
  /** True while a check or another action of the dialog runs. */
  busy: boolean;
  /** Runs `action` unless one is running already; what it throws becomes the message. */
  run(action: () => Promise<void>): Promise<void>;
  /**
   * Enter on the form holding the PIN field: takes the PIN out of the field, shows
   * "Verificando…" and runs `check` with it. Ignored while something runs.
   */
  submitPin(event: FormEvent<HTMLFormElement>, check: (pin: string) => Promise<void>): void;
}

export function usePinEntry(setMessage: (text: string | null) => void): PinEntry {
  const [busy, setBusy] = useState(false);

  async function run(action: () => Promise<void>) {
    if (busy) return;
    setBusy(true);
    try {
      await action();
    } catch (error) {
      setMessage(errorText(error));
    } finally {
      setBusy(false);
    }
  }

  function submitPin(event: FormEvent<HTMLFormElement>, check: (pin: string) => Promise<void>) {
    event.preventDefault();
    if (busy) return;
    const field = event.currentTarget.elements.namedItem("pin") as HTMLInputElement;
    const pin = field.value;
    field.value = "";
    setMessage("Verificando…");
    void run(() => check(pin));
  }

  return { busy, run, submitPin };
}
