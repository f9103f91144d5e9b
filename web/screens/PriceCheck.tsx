// Price check: a scanned or typed code and the answer of its lookup.
import type { FormEvent } from "react";

export interface PriceCheckProps {
  /** The answer of the last lookup. */
  result: string;
  onLookup: (code: string) => void;
}

export function PriceCheck({ result, onLookup }: PriceCheckProps) {
  function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    const input = event.currentTarget.elements.namedItem("consulta") as HTMLInputElement;
    const code = input.value.trim();
    input.value = "";
    if (code !== "") onLookup(code);
  }

  return (
    <form className="stack" onSubmit={submit}>
      <label>
        Código <input name="consulta" autoComplete="off" autoFocus />
      </label>
      <p className="last-item" aria-live="polite">
        {result}
      </p>
      <p className="hint">Bipe ou digite · Esc volta para a venda</p>
    </form>
  );
}
