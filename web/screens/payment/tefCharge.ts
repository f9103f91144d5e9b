// The card through the TEF manager: one exchange per attempt, shown as a local charge
// record; the approval is kept in kv and goes into the sale at once, and is confirmed
// (CNF) only once the sale is recorded, or undone (NCN) when it was refused, taken off,
// or the sale was not recorded. An approval arriving after the dialog went is undone.
import { useEffect, useRef, useState } from "react";
import type { LocalDb } from "../../data/localDb";
import { tefConfirm, tefSale, TefError } from "../../devices/tef";
import type { InstallmentOption } from "../../domain/instalments";
import type { Payment, PaymentMethod } from "../../domain/payments";
import type { DialogAnswer } from "../dialogAction";
import { tefPayment, type ShownCharge } from "./chargeRoutes";
import { holdTefConfirmation, pendingTefOf, settleTefConfirmations, type OpenTef } from "../../payments/tefConfirmations";
import { claimCharge } from "./chargeWatch";
import type { RouteHost } from "./paymentPeers";

export interface TefChargeInput {
  host: RouteHost;
  /** The terminal step is shown for TEF. */
  active: boolean;
  method: PaymentMethod | null;
  amountCents: number | null;
  row: InstallmentOption | null;
}

export interface TefCharge {
  /** The local record of the exchange, shaped as a terminal charge. */
  charge: ShownCharge | null;
  /** The manager's last text, shown as the status line. */
  managerText: string | null;
  /** Escape or "Cancelar (Esc)": a TEF sale is cancelled only on the PINPAD. */
  cancel(): void;
  /** Forgets the exchange: an approval still to come is undone (the screen started over). */
  reset(): void;
}

interface Shown {
  charge: ShownCharge | null;
  managerText: string | null;
}

const nothingShown: Shown = { charge: null, managerText: null };

export function useTefCharge(input: TefChargeInput): TefCharge {
  const { host, active, amountCents } = input;
  const [shown, setShown] = useState<Shown>(nothingShown);
  // The exchange in flight: an answer whose token is no longer here is stale.
  const live = useRef<object | null>(null);

  useEffect(() => {
    if (!active || amountCents === null || shown.charge || live.current) return;
    const { peers } = host;
    const settings = host.session.tef!;
    const token = {};
    live.current = token;
    const method = input.method as "debito" | "credito";
    const row = input.row;
    const installments = method === "credito" ? (row?.n ?? 1) : 1;
    const identificacao = peers.tefIdentificacao();
    const saleId = host.saleId;
    const charge: ShownCharge = {
      id: "tef-" + identificacao,
      status: "aguardando",
      method,
      amountCents,
      chargedCents: amountCents,
      installments,
      brand: null,
      nsu: null,
      authorization: null,
      reason: null,
      provider: "tef",
    };
    setShown({ charge, managerText: null });
    void (async () => {
      const transport = peers.openTef(settings);
      const { db } = host;
      try {
        // The manager keeps one transaction open: what other sales left is settled first.
        await settleTefConfirmations(db, { openTef: peers.openTef, which: (pending) => pending.saleId !== saleId });
        const result = await tefSale(
          transport,
          { identificacao, documento: saleId, valorCents: amountCents, metodo: method, parcelas: installments },
          { timeoutMs: settings.timeoutMs, onMessage: (text) => live.current === token && setShown((s) => ({ ...s, managerText: text })) },
        );
        if (!result.aprovada) {
          if (live.current !== token) return;
          live.current = null;
          return host.startOver(`Cartão recusado: ${result.mensagem || "sem motivo informado"}`);
        }
        // The approval is kept in kv before anything else: confirmed once the sale is
        // recorded, undone when it is refused, taken off, late or its sale is left.
        const payment: Payment = { id: host.newId(), ...tefPayment(result, method, amountCents, row) };
        const pending = pendingTefOf(saleId, payment.id!, result, settings);
        const undo = () => settleTefConfirmations(db, { openTef: peers.openTef, which: (p) => p.identificacao === pending.identificacao });
        try {
          await holdTefConfirmation(db, pending);
        } catch (error) {
          await tefConfirm(transport, result, false).catch(() => undefined);
          throw error;
        }
        if (live.current !== token || !claimCharge(charge.id)) return void (await undo());
        live.current = null;
        if ((await host.addAnswer(payment)) !== null) await undo();
      } catch (error) {
        if (live.current !== token) return;
        live.current = null;
        host.markFailed("tef");
        setShown(nothingShown);
        host.setMessage(`${error instanceof TefError ? error.message : "TEF indisponível"}. Passe na maquininha e escolha a bandeira`);
      }
    })();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, amountCents, shown.charge]);

  // Answers still in flight when the dialog goes become stale: an approval among them is undone.
  useEffect(
    () => () => {
      live.current = null;
    },
    [],
  );

  return {
    charge: shown.charge,
    managerText: shown.managerText,
    cancel: () => host.setMessage("No TEF, cancele no PINPAD (tecla Anula/Cancela)"),
    reset() {
      live.current = null;
      setShown(nothingShown);
    },
  };
}

/** Finishes the sale; then the TEF approvals of the sale are confirmed when it was recorded, else undone and taken off. */
export async function finishSettlingTef(
  db: LocalDb,
  saleId: string,
  openTef: OpenTef,
  onFinish: () => DialogAnswer | Promise<DialogAnswer>,
  onRemove: (paymentId: string) => void,
): Promise<DialogAnswer> {
  const settleTef = () => settleTefConfirmations(db, { openTef, which: (pending) => pending.saleId === saleId, onUndone: (pending) => onRemove(pending.paymentId) });
  let answer: DialogAnswer;
  try {
    answer = await onFinish();
  } catch (error) {
    await settleTef();
    throw error;
  }
  await settleTef();
  return answer;
}

/** Takes a payment off the sale; a TEF approval of it is undone. */
export function removeUndoingTef(db: LocalDb, openTef: OpenTef, paymentId: string, onRemove: (paymentId: string) => void): void {
  onRemove(paymentId);
  void settleTefConfirmations(db, { openTef, which: (pending) => pending.paymentId === paymentId });
}
