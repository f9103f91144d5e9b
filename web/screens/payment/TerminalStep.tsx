// Step `pos`: a charge waiting on a terminal, the cloud's card terminal or the PINPAD
// of the TEF manager, with its status line and the cancel button.
import { formatBRL } from "../../domain/money";
import { paymentMethods } from "../../domain/payments";
import { DialogMessage } from "../components/DialogMessage";
import type { CardTerminal } from "./cardTerminal";
import type { PaymentStep } from "./paymentStep";
import type { TefCharge } from "./tefCharge";

export interface TerminalStepProps {
  step: PaymentStep;
  /** The TEF exchange when the card goes through TEF, else null for the cloud terminal. */
  tef: TefCharge | null;
  terminal: CardTerminal;
  onCancel: () => void;
}

export function TerminalStep({ step, tef, terminal, onCancel }: TerminalStepProps) {
  const { attempt, session } = step;
  const charge = tef ? tef.charge : terminal.charge;
  const row = attempt.method === "credito" ? attempt.row : null;
  const shownCents = charge?.chargedCents ?? row?.totalCents ?? attempt.amount!;
  const n = charge?.installments ?? row?.n ?? 1;
  let text = `${paymentMethods[attempt.method!]} de ${formatBRL(shownCents)}`;
  if (n > 1) {
    const parcel = row && row.n === n ? row.parcelCents : Math.ceil(shownCents / n);
    text += ` em ${n}x de ${formatBRL(parcel)}` + (row?.semJuros ? " sem juros" : "");
  }
  text += tef ? " no PINPAD (TEF)" : " na " + (session.pos?.deviceName || "maquininha");
  const status = tef
    ? (tef.managerText ?? "Aguardando o cliente no PINPAD…")
    : !charge
      ? "Enviando para a maquininha…"
      : terminal.cancelling
        ? "Cancelando na maquininha…"
        : attempt.method === "pix"
          ? "Aguardando o cliente pagar o PIX no QR da maquininha…"
          : "Aguardando o cliente na maquininha…";
  return (
    <div aria-label={tef ? "TEF" : "Maquininha integrada"}>
      {step.summary}
      <p>{text}</p>
      <p role="status">{status}</p>
      <button type="button" disabled={terminal.cancelling} onClick={onCancel}>
        Cancelar (Esc)
      </button>
      <DialogMessage text={step.message} />
      <p className="hint">Aprovado, o pagamento entra sozinho · Esc cancela a cobrança</p>
    </div>
  );
}
