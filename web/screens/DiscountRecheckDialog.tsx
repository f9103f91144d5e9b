// Opened when a new quantity pushed a discount past the operator's limit (a
// discount in reais grows in per cent when its base shrinks): the discount is
// authorised again by someone who may, or taken off. Esc leaves the quantity
// as it was.
import { useState } from "react";
import type { LocalDb } from "../data/localDb";
import { authorizeByPin } from "../domain/operatorLogin";
import type { Operator } from "../records/operators";
import { discountPercentForLimit, formatPercent, subtotalCents, type Discount, type DiscountTarget, type Sale } from "../domain/sale";
import { DialogMessage } from "./components/DialogMessage";
import { PinField, usePinEntry } from "./components/PinField";
import type { DialogAnswer } from "./components/dialogAction";

const AUTHORIZE_KEY = "venda.autorizar";

export interface DiscountRecheckDialogProps {
  db: LocalDb;
  /** The sale with the new quantity. */
  sale: Sale;
  /** The discounts past the limit (`discountsOverLimit`). */
  targets: readonly DiscountTarget[];
  /** The operator's limit in per cent. */
  limit: number;
  onAuthorized: (authoriser: Operator) => DialogAnswer | Promise<DialogAnswer>;
  onRemove: () => DialogAnswer | Promise<DialogAnswer>;
}

function describe(sale: Sale, target: DiscountTarget): { label: string; discount: Discount; base: number } | null {
  if (target.kind === "venda") {
    return sale.discount ? { label: "No total da venda", discount: sale.discount, base: subtotalCents(sale) } : null;
  }
  const line = (sale.lines ?? []).find((l) => l.lineId === target.lineId);
  return line?.discount ? { label: `No item ${line.name}`, discount: line.discount, base: line.totalCents } : null;
}

export function DiscountRecheckDialog({ db, sale, targets, limit, onAuthorized, onRemove }: DiscountRecheckDialogProps) {
  const [message, setMessage] = useState<string | null>(null);
  const { run, submitPin, progress } = usePinEntry(setMessage);

  /** A text the caller answers stays on the dialog. */
  function show(answer: DialogAnswer) {
    if (typeof answer === "string") setMessage(answer);
  }

  async function checkPin(pin: string) {
    const authoriser = await authorizeByPin(db, pin, AUTHORIZE_KEY);
    if (!authoriser) {
      setMessage("PIN inválido ou sem permissão para autorizar");
      return;
    }
    setMessage(null);
    show(await onAuthorized(authoriser));
  }

  return (
    <div className="discount-recheck-dialog">
      <p>Com a nova quantidade, o desconto passa do seu limite ({formatPercent(limit)}):</p>
      <ul>
        {targets.map((target) => {
          const shown = describe(sale, target);
          if (!shown) return null;
          const key = target.kind === "venda" ? "venda" : target.lineId;
          return (
            <li key={key}>
              {shown.label}: {formatPercent(discountPercentForLimit(shown.discount, shown.base))}
            </li>
          );
        })}
      </ul>
      <form onSubmit={(event) => submitPin(event, checkPin)}>
        <PinField label="PIN de quem autoriza" />
      </form>
      <button type="button" onClick={() => void run(async () => show(await onRemove()))}>
        Tirar o desconto
      </button>
      <p className="hint">Enter autoriza · Esc mantém a quantidade anterior</p>
      <DialogMessage text={message} progress={progress} />
    </div>
  );
}
