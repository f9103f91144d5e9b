// Asks the IMEI or serial number of a unit of a product sold under serial
// control, and accepts only a number the store has in stock for it.
import { useRef, useState, type FormEvent } from "react";
import type { LocalDb } from "../data/localDb";
import { serialBelongsTo } from "../domain/serials";
import { serialError } from "../domain/validators";
import { normalizeSerial } from "../records/storedForms";
import { errorText } from "../shell/errorText";

export interface ImeiDialogProps {
  db: LocalDb;
  product: { id: string; name: string };
  /** Serials already on the sale's live lines. */
  inSale: ReadonlySet<string>;
  /** Answers null when done, or a text the dialog shows while it stays open. */
  onConfirm: (serial: string) => string | null | void | Promise<string | null | void>;
}

export function ImeiDialog({ db, product, inSale, onConfirm }: ImeiDialogProps) {
  const field = useRef<HTMLInputElement>(null);
  const [message, setMessage] = useState<string | null>(null);
  // Set at once, so an Enter that comes before the next render is ignored too.
  const busy = useRef(false);

  function refuse(text: string) {
    setMessage(text);
    field.current?.select();
  }

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (busy.current || !field.current) return;
    const serial = normalizeSerial(field.current.value);
    const invalid = serialError(serial);
    if (invalid !== null) return refuse(invalid);
    if (inSale.has(serial)) return refuse(`IMEI ${serial} já está nesta venda`);
    busy.current = true;
    try {
      if (!(await serialBelongsTo(db, product.id, serial))) {
        return refuse(
          `IMEI ${serial} não está disponível para ${product.name} nesta loja (já vendido ou sem entrada). ` + "Se acabou de dar entrada, sincronize.",
        );
      }
      const answer = await onConfirm(serial);
      if (typeof answer === "string") refuse(answer);
      else setMessage(null);
    } catch (error) {
      refuse(errorText(error));
    } finally {
      busy.current = false;
    }
  }

  return (
    <form className="imei-dialog" onSubmit={(event) => void submit(event)}>
      <p>
        <strong>{product.name}</strong>: bipe o IMEI da caixa do aparelho ou digite.
      </p>
      <label>
        IMEI / nº de série <input ref={field} name="serial" inputMode="numeric" autoComplete="off" maxLength={30} autoFocus />
      </label>
      <p className="message" role="alert">
        {message ?? ""}
      </p>
      <p className="hint">Enter confirma · Esc volta sem lançar</p>
    </form>
  );
}
