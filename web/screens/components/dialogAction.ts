// How a dialog runs what the operator asked for: one action at a time, and
// whatever the action answers or throws shown as the dialog's message while it
// stays open.
import { useRef, useState } from "react";
import { errorText } from "../../shell/errorText";

/** What a dialog's callback answers: null (or nothing) when done, or a text to show. */
export type DialogAnswer = string | null | void;

/** The message an answer leaves on the dialog: its text, or none. */
export function answerMessage(answer: DialogAnswer): string | null {
  return typeof answer === "string" ? answer : null;
}

export interface DialogAction {
  /** True while an action runs. */
  busy: boolean;
  /** Runs `action` unless one is running already; what it throws becomes the message. */
  run(action: () => Promise<void>): Promise<void>;
  /** Runs a callback of the screen like `run` and shows what it answers (nothing for null). */
  runAndShow(callback: () => DialogAnswer | Promise<DialogAnswer>): Promise<void>;
}

export function useDialogAction(setMessage: (text: string | null) => void): DialogAction {
  const [busy, setBusy] = useState(false);
  // The guard itself: a second Enter can arrive before the page is drawn again
  // with `busy` set, so the state alone would let it through.
  const running = useRef(false);

  async function run(action: () => Promise<void>) {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await action();
    } catch (error) {
      setMessage(errorText(error));
    } finally {
      running.current = false;
      setBusy(false);
    }
  }

  function runAndShow(callback: () => DialogAnswer | Promise<DialogAnswer>) {
    return run(async () => setMessage(answerMessage(await callback())));
  }

  return { busy, run, runAndShow };
}
