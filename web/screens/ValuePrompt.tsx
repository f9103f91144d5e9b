// Asks for one number (a quantity, a weight) inside a dialog.
import { useRef, useState, type FormEvent } from "react";
import { parseQuantityInput } from "../domain/sale/parse";
import { answerMessage, type DialogAnswer } from "./components/dialogAction";
import { errorText } from "../shell/errorText";

export interface ValuePromptProps {
  label: string;
  initial?: string;
  /** Given the number; answers null when done or a text to show. */
  onConfirm: (value: number) => DialogAnswer | Promise<DialogAnswer>;
}

export function ValuePrompt({ label, initial = "", onConfirm }: ValuePromptProps) {
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLInputElement>(null);
  const running = useRef(false);

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    const input = field.current;
    if (!input || running.current) return;
    const value = parseQuantityInput(input.value);
    let message: string | null;
    if (value === null) {
      message = "Valor inválido";
    } else {
      running.current = true;
      try {
        message = answerMessage(await onConfirm(value));
      } catch (failure) {
        message = errorText(failure);
      } finally {
        running.current = false;
      }
    }
    setError(message);
    if (message !== null) input.select();
  }

  return (
    <form className="stack" onSubmit={(event) => void submit(event)}>
      <label>
        {label}
        <input
          ref={field}
          name="valor"
          defaultValue={initial}
          inputMode="decimal"
          autoComplete="off"
          autoFocus
          // The value it opens with is selected, so what is typed replaces it.
          onFocus={(event) => event.currentTarget.select()}
        />
      </label>
      {error !== null && (
        <p className="alert" role="alert">
          {error}
        </p>
      )}
      <p className="hint">Enter confirma · Esc volta</p>
    </form>
  );
}
