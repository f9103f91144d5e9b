// The card through the TEF manager on the payment screen: the screen starts the
// exchange of the checkout's TEF module and shows it as a local charge record with the
// manager's last text. The module keeps the exchange on the books; an approval arriving
// after the dialog went is undone there.
import { useEffect, useRef, useState } from "react";
import { runTefPayment } from "../../checkout/tef";
import { TefError } from "../../devices/tef";
import { type InstallmentOption } from "../../records/instalmentOption";
import type { PaymentMethod } from "../../domain/payments";
import { tefPayment, type ShownCharge } from "./chargeRoutes";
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
    const deps = { db: host.db, openTef: peers.openTef, now: () => Date.now() };
    const wanted = () => live.current === token;
    void (async () => {
      try {
        const outcome = await runTefPayment(
          deps,
          { saleId, paymentId: host.newId(), identificacao, method, amountCents, installments, settings },
          {
            onMessage: (text) => wanted() && setShown((s) => ({ ...s, managerText: text })),
            stillWanted: () => wanted() && claimCharge(charge.id),
            paymentOf: (result) => tefPayment(result, method, amountCents, row),
            add: (payment) => host.addAnswer(payment),
          },
        );
        if (outcome.kind === "recusada") {
          if (!wanted()) return;
          live.current = null;
          return host.startOver(`Cartão recusado: ${outcome.result.mensagem || "sem motivo informado"}`);
        }
        if (wanted()) live.current = null;
      } catch (error) {
        if (!wanted()) return;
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
