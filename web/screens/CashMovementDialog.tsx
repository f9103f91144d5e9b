// Sangria or suprimento: the amount, then the reason from a list or typed.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { OTHER_REASON } from "../domain/cash/types";
import { formatBRL, parseMoney } from "../domain/money";
import { DialogMessage } from "./components/DialogMessage";
import { ListMenu } from "./components/ListMenu";
import { useDialogAction, type DialogAnswer } from "./components/dialogAction";

export interface CashMovementDialogProps {
  type: "sangria" | "suprimento";
  /** The cash the drawer should hold when the dialog opened. */
  expectedCents: number;
  /** The reasons offered before "Outro motivo…". */
  reasons: readonly string[];
  /** Records the movement; answers null when done or a text to show. */
  onConfirm: (amountCents: number, reason: string) => DialogAnswer | Promise<DialogAnswer>;
}

type View = { kind: "valor" } | { kind: "motivo"; amount: number } | { kind: "livre"; amount: number };

const MIN_REASON = 3;

export function cashMovementDialogTitle(type: CashMovementDialogProps["type"]): string {
  return type === "sangria" ? "Sangria" : "Suprimento";
}

export function CashMovementDialog({ type, expectedCents, reasons, onConfirm }: CashMovementDialogProps) {
  const [view, setView] = useState<View>({ kind: "valor" });
  const [message, setMessage] = useState<string | null>(null);
  const { runAndShow } = useDialogAction(setMessage);
  const listBox = useRef<HTMLDivElement>(null);

  useEffect(() => {
    // The amount field went away with the focus: hand it to the reasons.
    if (view.kind === "motivo") listBox.current?.querySelector<HTMLElement>('[role="option"][tabindex="0"]')?.focus();
  }, [view.kind]);

  function show(next: View) {
    setMessage(null);
    setView(next);
  }

  function confirm(amount: number, reason: string) {
    return runAndShow(() => onConfirm(amount, reason));
  }

  function onAmount(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    const field = event.currentTarget.elements.namedItem("valor") as HTMLInputElement;
    const amount = parseMoney(field.value);
    if (amount === null || amount <= 0) return setMessage("Valor inválido (ex.: 50,00)");
    if (type === "sangria" && amount > expectedCents) return setMessage("Valor maior que o dinheiro da gaveta");
    show({ kind: "motivo", amount });
  }

  function onReason(id: string, amount: number) {
    if (id === OTHER_REASON) return show({ kind: "livre", amount });
    void confirm(amount, id);
  }

  function onFreeReason(event: FormEvent<HTMLFormElement>, amount: number) {
    event.preventDefault();
    const field = event.currentTarget.elements.namedItem("motivo") as HTMLInputElement;
    const reason = field.value.trim();
    if (reason.length < MIN_REASON) return setMessage("Descreva o motivo");
    void confirm(amount, reason);
  }

  return (
    <div className="cash-movement-dialog">
      <p>
        Dinheiro esperado na gaveta: <strong>{formatBRL(expectedCents)}</strong>
      </p>
      {view.kind === "valor" && (
        <form onSubmit={onAmount}>
          <label>
            {type === "sangria" ? "Valor da sangria" : "Valor do suprimento"} (R$) <input name="valor" inputMode="decimal" autoComplete="off" autoFocus />
          </label>
        </form>
      )}
      {view.kind === "motivo" && (
        <div ref={listBox}>
          <p>
            {type === "sangria" ? "Sangria de " : "Suprimento de "}
            <strong>{formatBRL(view.amount)}</strong> · motivo:
          </p>
          <ListMenu
            label="Motivo"
            items={[...reasons, OTHER_REASON].map((reason) => ({ id: reason, label: reason }))}
            onSelect={(id) => onReason(id, view.amount)}
          />
        </div>
      )}
      {view.kind === "livre" && (
        <form onSubmit={(event) => onFreeReason(event, view.amount)}>
          <label>
            Motivo <input name="motivo" maxLength={120} autoComplete="off" autoFocus />
          </label>
        </form>
      )}
      <DialogMessage text={message} />
    </div>
  );
}
