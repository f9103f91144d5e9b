// The card terminal in the cloud: a charge for a card (or a PIX, when the terminal takes
// it) sent with the attempt's request key, polled until it ends, cancelled from the
// screen while it waits. A charge still waiting when the dialog goes is followed until it ends.
import { useEffect, useRef, useState } from "react";
import type { InstallmentOption } from "../../domain/instalments";
import type { PaymentMethod } from "../../domain/payments";
import type { PosCharge, PosMethod } from "../../sync/cloudRecords";
import { terminalOutcomeText, terminalPayment } from "./chargeRoutes";
import { addPaidCharge, followAfterClose } from "./chargeWatch";
import type { RouteHost } from "./paymentPeers";

export interface CardTerminalInput {
  host: RouteHost;
  /** The terminal step is shown for the cloud terminal (not for TEF). */
  active: boolean;
  method: PaymentMethod | null;
  amountCents: number | null;
  row: InstallmentOption | null;
  /** The key the cloud tells one charge request from another by; a new one after every reset. */
  requestKey: string;
  /** The PIX gateway failed in this dialog: a terminal PIX that fails goes to the manual PIX. */
  gatewayFailed: boolean;
}

export interface CardTerminal {
  charge: PosCharge | null;
  cancelling: boolean;
  /** Escape or "Cancelar (Esc)": asks the cloud to cancel; does nothing while a cancel is in flight. */
  cancel(): void;
  /** Forgets the charge and drops its answers still in flight (the screen started over). */
  reset(): void;
}

interface Shown {
  charge: PosCharge | null;
  cancelling: boolean;
}

const nothingShown: Shown = { charge: null, cancelling: false };

export function useCardTerminal(input: CardTerminalInput): CardTerminal {
  const { host, active, amountCents, row } = input;
  const { peers } = host;
  const [shown, setShown] = useState<Shown>(nothingShown);
  const { charge, cancelling } = shown;
  // The exchange in flight: an answer whose token is no longer here is stale.
  const live = useRef<object | null>(null);
  const latest = useRef({ host, charge, row });
  latest.current = { host, charge, row };

  /** What a charge's answer does: approved goes in, an end starts over with its text, else it is shown. */
  function outcome(next: PosCharge) {
    if (next.status === "aprovada") return void addPaidCharge(host, next.id, terminalPayment(next, host.operatorId, row), next.provider);
    const text = terminalOutcomeText(next);
    if (text === null) return setShown((s) => (s.charge?.id === next.id ? { charge: next, cancelling: false } : s));
    host.startOver(text);
  }

  useEffect(() => {
    if (!active || amountCents === null || charge || live.current) return;
    const token = {};
    live.current = token;
    const method = input.method as PosMethod;
    const request = { requestKey: input.requestKey, saleId: host.saleId, method, amountCents, installments: method === "credito" ? (row?.n ?? 1) : 1 };
    peers.createPosCharge(request).then(
      (created) => {
        if (live.current !== token) {
          void latest.current.host.peers.cancelPosCharge(created.id).catch(() => undefined);
          return;
        }
        setShown((s) => ({ ...s, charge: created }));
        if (created.status !== "aguardando") outcome(created);
      },
      () => {
        if (live.current !== token) return;
        live.current = null;
        host.markFailed("terminal");
        const current = latest.current.host.session;
        if (method !== "pix") return host.setMessage("Maquininha integrada indisponível: passe na maquininha e escolha a bandeira");
        const gateway = !!current.pixGateway && !input.gatewayFailed;
        if (gateway || current.pixKey) return host.setMessage("Maquininha integrada indisponível: usando o PIX " + (gateway ? "integrado" : "manual"));
        host.startOver("Maquininha integrada indisponível e sem chave PIX manual");
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, amountCents, charge]);

  useEffect(() => {
    const token = live.current;
    if (!active || !charge || charge.status !== "aguardando" || !token) return;
    const timer = setTimeout(() => {
      peers.getPosCharge(charge.id).then(
        (next) => {
          if (live.current !== token || next.id !== charge.id) return;
          outcome(next);
        },
        () => setShown((s) => (s.charge?.id === charge.id ? { ...s, charge: { ...charge } } : s)),
      );
    }, peers.pollMs ?? 1500);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, charge]);

  // A charge still waiting when the dialog goes (a scan closes it) is followed until it ends;
  // answers still in flight become stale.
  useEffect(
    () => () => {
      live.current = null;
      const { host: last, charge: left, row: lastRow } = latest.current;
      followAfterClose({ ...last, everyMs: last.peers.pollMs }, left, (id) => last.peers.getPosCharge(id), (next) =>
        next.status === "aprovada" ? terminalPayment(next, last.operatorId, lastRow) : null,
      );
    },
    [],
  );

  function cancel() {
    if (cancelling) return;
    if (!charge) return host.setMessage("Aguarde: enviando para a maquininha…");
    const token = live.current;
    host.setMessage(null);
    setShown((s) => ({ ...s, cancelling: true }));
    const stillWaiting = (text: string) => {
      host.setMessage(text);
      setShown((s) => ({ ...s, cancelling: false }));
    };
    peers.cancelPosCharge(charge.id).then(
      (answer) => {
        if (live.current !== token) return;
        if (answer.cancelled || answer.charge.status !== "aguardando") return outcome(answer.charge);
        stillWaiting(`A maquininha já está processando ${charge.method === "pix" ? "o PIX" : "o cartão"}: aguarde o resultado`);
      },
      () => {
        if (live.current !== token) return;
        stillWaiting("Sem resposta do servidor: cancele na própria maquininha");
      },
    );
  }

  return {
    charge,
    cancelling,
    cancel,
    reset() {
      live.current = null;
      setShown(nothingShown);
    },
  };
}
