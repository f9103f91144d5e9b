// Asks for the PIN of an operator who may let a product without stock be sold,
// when the store's policy is "autorizar". Shown inside the modal frame, whose
// Esc closes it without the item.
import { useState } from "react";
import type { LocalDb } from "../data/localDb";
import { authorizeByPin } from "../domain/operatorLogin";
import type { Operator } from "../records/operators";
import { SELL_WITHOUT_STOCK_KEY, formatStock } from "../domain/stock";
import { DialogMessage } from "./components/DialogMessage";
import { PinField, usePinEntry } from "./components/PinField";
import { answerMessage } from "./components/dialogAction";

export const NO_STOCK_DIALOG_TITLE = "Produto sem estoque";

export interface NoStockDialogProps {
  db: LocalDb;
  productName: string;
  /** The balance in units, before the sale's lines. */
  saldo: number;
  /** Answers null when done, or a text the dialog shows while it stays open. */
  onConfirm: (authoriser: Operator) => string | null | void | Promise<string | null | void>;
}

export function NoStockDialog({ db, productName, saldo, onConfirm }: NoStockDialogProps) {
  const [message, setMessage] = useState<string | null>(null);
  const { submitPin, progress } = usePinEntry(setMessage);

  async function checkPin(pin: string) {
    const authoriser = await authorizeByPin(db, pin, SELL_WITHOUT_STOCK_KEY);
    if (!authoriser) {
      setMessage("PIN inválido ou sem permissão para liberar venda sem estoque");
      return;
    }
    const answer = await onConfirm(authoriser);
    setMessage(answerMessage(answer));
  }

  return (
    <form className="no-stock-dialog" onSubmit={(event) => submitPin(event, checkPin)}>
      <p>
        {productName}: estoque do sistema {formatStock(saldo)}.
      </p>
      <p>A loja pede autorização para vender produto sem estoque.</p>
      <PinField label="PIN de quem autoriza" />
      <p className="hint">Enter confirma · Esc não lança o item</p>
      <DialogMessage text={message} progress={progress} />
    </form>
  );
}
