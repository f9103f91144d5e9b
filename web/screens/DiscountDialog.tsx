// Gives a discount on the selected item or on the whole sale. Above the
// operator's limit it asks for the PIN of an operator who may authorise it.
import { useState, type FormEvent } from "react";
import type { LocalDb } from "../data/localDb";
import { formatBRL } from "../domain/money";
import { authorizeByPin } from "../domain/operatorLogin";
import type { Operator } from "../records/operators";
import { saleErrorText } from "../domain/messages";
import {
  SaleError,
  discountPercentForLimit,
  formatPercent,
  isWithinDiscountLimit,
  lineAfterPromoCents,
  operatorDiscountLimit,
  parseDiscountInput,
  subtotalCents,
  validateDiscount,
  type Discount,
  type DiscountTarget,
  type Sale,
} from "../domain/sale";
import { DialogMessage } from "./components/DialogMessage";
import { ListMenu } from "./components/ListMenu";
import { PinField, usePinEntry } from "./components/PinField";
import { answerMessage } from "./components/dialogAction";

const AUTHORIZE_KEY = "venda.autorizar";

export interface DiscountDialogProps {
  db: LocalDb;
  sale: Sale;
  /** The operator at the register, who gives the discount. */
  operator: Operator;
  session: { readonly descontoMaxOperador: number };
  /** Answers null when done, or a text the dialog shows while it stays open. */
  onApply: (target: DiscountTarget, discount: Discount, authoriser: Operator | null) => string | null | void | Promise<string | null | void>;
}

interface Chosen {
  target: DiscountTarget;
  /** The amount shown and measured against the limit. */
  base: number;
  /** The amount the discount applies to: for an item, what is left after its promotion. */
  appliesTo: number;
}

type Step = { kind: "target" } | ({ kind: "value" } & Chosen) | ({ kind: "pin"; discount: Discount } & Chosen);

export function DiscountDialog({ db, sale, operator, session, onApply }: DiscountDialogProps) {
  const [step, setStep] = useState<Step>({ kind: "target" });
  const [message, setMessage] = useState<string | null>(null);
  const { busy, run, submitPin, progress } = usePinEntry(setMessage);
  const limit = operatorDiscountLimit(session, operator);
  const line = (sale.lines ?? []).find((l) => l.lineId === sale.selected) ?? null;
  const subtotal = subtotalCents(sale);
  const hasLines = (sale.lines ?? []).length > 0;

  async function apply(chosen: Chosen, discount: Discount, authoriser: Operator | null) {
    const answer = await onApply(chosen.target, discount, authoriser);
    setMessage(answerMessage(answer));
  }

  function onTarget(id: string) {
    setMessage(null);
    if (id === "item" && line) {
      const target: DiscountTarget = { kind: "item", lineId: line.lineId };
      setStep({ kind: "value", target, base: line.totalCents, appliesTo: lineAfterPromoCents(line) });
    } else if (id === "venda") {
      setStep({ kind: "value", target: { kind: "venda" }, base: subtotal, appliesTo: subtotal });
    }
  }

  async function onValue(event: FormEvent<HTMLFormElement>, chosen: Chosen) {
    event.preventDefault();
    if (busy) return;
    const field = event.currentTarget.elements.namedItem("desconto") as HTMLInputElement;
    const parsed = parseDiscountInput(field.value);
    if (!parsed) return setMessage("Valor inválido: use 10% ou 2,50");
    const discount: Discount = { ...parsed, by: operator.id };
    try {
      // An impossible discount is refused before anybody is asked to authorise it.
      if (discount.value !== 0) validateDiscount(discount, chosen.appliesTo);
    } catch (error) {
      if (error instanceof SaleError) return setMessage(saleErrorText(error.code));
      throw error;
    }
    if (isWithinDiscountLimit(discount, chosen.base, limit)) return run(() => apply(chosen, discount, null));
    setMessage(null);
    setStep({ kind: "pin", target: chosen.target, base: chosen.base, appliesTo: chosen.appliesTo, discount });
  }

  async function checkPin(pin: string, chosen: Chosen, discount: Discount) {
    const authoriser = await authorizeByPin(db, pin, AUTHORIZE_KEY);
    if (authoriser) await apply(chosen, { ...discount, authorizedBy: authoriser.id }, authoriser);
    else setMessage("PIN inválido ou sem permissão para autorizar");
  }

  return (
    <div className="discount-dialog">
      {step.kind === "target" && (
        <ListMenu
          label="Onde aplicar"
          items={[
            line ? { id: "item", label: `No item: ${line.name} (${formatBRL(line.totalCents)})` } : { id: "item", label: "No item", disabled: true },
            { id: "venda", label: `No total da venda (${formatBRL(subtotal)})`, disabled: !hasLines },
          ]}
          onSelect={onTarget}
        />
      )}
      {step.kind === "value" && (
        <form onSubmit={(event) => void onValue(event, step)}>
          <p>
            {step.target.kind === "venda" ? "Total da venda" : "Item"}: {formatBRL(step.base)} · seu limite: {formatPercent(limit)}
          </p>
          <label>
            Desconto (10% ou 2,50; 0 tira o desconto) <input name="desconto" autoComplete="off" inputMode="decimal" autoFocus />
          </label>
        </form>
      )}
      {step.kind === "pin" && (
        <form onSubmit={(event) => submitPin(event, (pin) => checkPin(pin, step, step.discount))}>
          <p>
            Desconto de {formatPercent(discountPercentForLimit(step.discount, step.base))} passa do seu limite ({formatPercent(limit)}).
          </p>
          <PinField label="PIN de quem autoriza" />
          <p className="hint">Enter confirma · Esc cancela</p>
        </form>
      )}
      <DialogMessage text={message} progress={progress} />
    </div>
  );
}
