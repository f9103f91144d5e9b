// The card terminal in the cloud: a charge for a card (or a PIX, when the terminal takes
// it) sent with the attempt's request key, polled until it ends, cancelled from the
// screen while it waits. The charge is on the books from before it is asked for until it
// ends (the checkout's charges module): one still waiting when the dialog goes is carried
// on by the sale screen's passes, so it ends on its sale or as an orphan.
import { useEffect, useRef, useState } from "react";
import { type InstallmentOption } from "../../records/instalmentOption";
import type { PaymentMethod } from "../../domain/payments";
import type { PosCharge, PosMethod } from "../../records/cloudRecords";
import { requestCharge, settleCharge, watchCharge } from "../../checkout/charges";
import { terminalOutcomeText } from "./chargeRoutes";
import { chargeDepsOf, type RouteHost } from "./paymentPeers";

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
  const latest = useRef(host);
  latest.current = host;
  // The request key of the charge this dialog asked for, while it is on the books.
  const key = useRef<string | null>(null);

  /** What a charge's answer does: approved goes in, an end starts over with its text, else it is shown. */
  async function outcome(next: PosCharge, token: object | null) {
    const shownKey = key.current;
    const end = next.status === "aguardando" || !shownKey ? null : await settleCharge(chargeDepsOf(latest.current), shownKey, next);
    if (live.current !== token) return;
    if (end?.kind === "added") return latest.current.startOver(null);
    if (end?.kind === "orphan") return latest.current.startOver(end.why);
    // Approved, and ended by a pass of the sale screen meanwhile: its payment is in (or an orphan).
    if (end?.kind === "waiting" && next.status === "aprovada") return latest.current.startOver(null);
    const text = terminalOutcomeText(next);
    if (text === null) return setShown((s) => (s.charge?.id === next.id ? { charge: next, cancelling: false } : s));
    latest.current.startOver(text);
  }

  useEffect(() => {
    if (!active || amountCents === null || charge || live.current) return;
    const token = {};
    live.current = token;
    const method = input.method as PosMethod;
    key.current = input.requestKey;
    const intent = {
      key: input.requestKey,
      kind: "pos" as const,
      saleId: host.saleId,
      method,
      amountCents,
      installments: method === "credito" ? (row?.n ?? 1) : 1,
      row: method === "credito" ? row : null,
      operatorId: host.operatorId,
      chargeId: null,
      provider: null,
      at: host.now(),
    };
    requestCharge(chargeDepsOf(host), intent).then(
      (created) => {
        if (live.current !== token) {
          // The screen started over meanwhile: the charge is cancelled and the passes follow it to its end.
          void latest.current.peers.cancelPosCharge(created.id).catch(() => undefined);
          return;
        }
        setShown((s) => ({ ...s, charge: created as PosCharge }));
        if (created.status !== "aguardando") void outcome(created as PosCharge, token);
      },
      () => {
        if (live.current !== token) return;
        live.current = null;
        host.markFailed("terminal");
        const current = latest.current.session;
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
          void outcome(next, token);
        },
        () => setShown((s) => (s.charge?.id === charge.id ? { ...s, charge: { ...charge } } : s)),
      );
    }, peers.pollMs ?? 1500);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, charge]);

  // While the dialog shows the charge it polls it itself; the passes leave it alone.
  const shownKey = charge ? key.current : null;
  useEffect(() => (shownKey ? watchCharge(host.db, shownKey) : undefined), [host.db, shownKey]);

  // Answers still in flight become stale when the dialog goes; the charge stays on the books.
  useEffect(
    () => () => {
      live.current = null;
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
        if (answer.cancelled || answer.charge.status !== "aguardando") return void outcome(answer.charge, token);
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
      key.current = null;
      setShown(nothingShown);
    },
  };
}
