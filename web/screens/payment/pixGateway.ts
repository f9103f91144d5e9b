// The PIX gateway route: the store's gateway in the cloud creates a charge, the screen
// polls it until it is paid, and Escape asks before cancelling a charge that still
// waits. The charge is on the books from before it is asked for until it ends (the
// checkout's charges module): one still waiting when the dialog goes is carried on by
// the sale screen's passes, so it ends on its sale or as an orphan.
import { useEffect, useRef, useState } from "react";
import { requestCharge, settleCharge, watchCharge } from "../../checkout/charges";
import type { PixCharge } from "../../records/cloudRecords";
import { brCodeProblem } from "./chargeRoutes";
import { chargeDepsOf, type RouteHost } from "./paymentPeers";

export interface PixGatewayInput {
  host: RouteHost;
  /** The gateway step is shown. */
  active: boolean;
  amountCents: number | null;
}

export interface PixGateway {
  /** The charge shown, once the gateway created it. */
  charge: PixCharge | null;
  /** The question before cancelling a waiting charge is shown. */
  asking: boolean;
  /** Escape: a waiting charge asks first, a second Escape keeps waiting; without a waiting charge the dialog closes. */
  escape(): void;
  /** The answer "Continuar aguardando". */
  keepWaiting(): void;
  /** Cancels the charge and closes, unless the cancel finds it paid: then the PIX goes in. */
  cancel(charge: PixCharge): Promise<void>;
  /** Forgets the charge and drops its answers still in flight (the screen started over). */
  reset(): void;
}

export function usePixGateway(input: PixGatewayInput): PixGateway {
  const { host, active, amountCents } = input;
  const { peers } = host;
  const [charge, setCharge] = useState<PixCharge | null>(null);
  const [asking, setAsking] = useState(false);
  // The exchange in flight: an answer whose token is no longer here is stale.
  const live = useRef<object | null>(null);
  // The key of the charge on the books that this dialog shows.
  const key = useRef<string | null>(null);
  const latest = useRef(host);
  latest.current = host;

  /** A paid charge goes on the sale (or becomes an orphan) and the screen starts over; any other state is shown. */
  async function apply(next: PixCharge, token: object | null): Promise<void> {
    const shownKey = key.current;
    if (!shownKey) return;
    const end = next.status === "aguardando" ? null : await settleCharge(chargeDepsOf(latest.current), shownKey, next);
    if (live.current !== token) return;
    if (end?.kind === "added") return latest.current.startOver(null);
    if (end?.kind === "orphan") return latest.current.startOver(end.why);
    // Paid, and ended by a pass of the sale screen meanwhile: its payment is in (or an orphan).
    if (end?.kind === "waiting" && next.status === "paga") return latest.current.startOver(null);
    setCharge((shown) => (shown?.id === next.id ? next : shown));
  }

  useEffect(() => {
    if (!active || amountCents === null || charge || live.current) return;
    const token = {};
    live.current = token;
    const requestKey = host.newId();
    key.current = requestKey;
    const intent = {
      key: requestKey,
      kind: "pix" as const,
      saleId: host.saleId,
      method: "pix" as const,
      amountCents,
      installments: 1,
      row: null,
      operatorId: host.operatorId,
      chargeId: null,
      provider: null,
      at: host.now(),
    };
    requestCharge(chargeDepsOf(host), intent).then(
      (created) => {
        if (live.current !== token) {
          // The screen started over meanwhile: the charge is cancelled and the passes follow it to its end.
          void latest.current.peers.cancelPixCharge(created.id).catch(() => undefined);
          return;
        }
        setCharge(created as PixCharge);
        const problem = brCodeProblem((created as PixCharge).brCode);
        if (problem) host.setMessage(problem);
      },
      () => {
        if (live.current !== token) return;
        live.current = null;
        host.markFailed("gateway");
        if (latest.current.session.pixKey) host.setMessage("PIX integrado indisponível: usando o PIX manual");
        else host.startOver("PIX integrado indisponível e sem chave PIX manual");
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, amountCents, charge]);

  // While the dialog shows the charge it polls it itself; the passes leave it alone.
  const shownKey = charge ? key.current : null;
  useEffect(() => (shownKey ? watchCharge(host.db, shownKey) : undefined), [host.db, shownKey]);

  useEffect(() => {
    const token = live.current;
    if (!active || !charge || charge.status !== "aguardando" || !token) return;
    const timer = setTimeout(() => {
      peers.getPixCharge(charge.id).then(
        (next) => {
          if (live.current !== token || next.id !== charge.id) return;
          void apply(next, token);
        },
        () => setCharge((shown) => (shown?.id === charge.id ? { ...charge } : shown)),
      );
    }, peers.pollMs ?? 1500);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, charge]);

  // Answers still in flight become stale when the dialog goes; the charge stays on the books.
  useEffect(
    () => () => {
      live.current = null;
    },
    [],
  );

  function ask(shown: boolean) {
    host.setMessage(null);
    setAsking(shown);
  }

  async function cancel(waiting: PixCharge) {
    const token = live.current;
    await peers.cancelPixCharge(waiting.id).catch(() => undefined);
    const after = await peers.getPixCharge(waiting.id).catch(() => null);
    if (live.current !== token) return;
    if (after?.status === "paga") return apply(after, token);
    if (after) await apply(after, token);
    // A charge the cancel could not confirm stays on the books: the passes follow it.
    host.closeDialog();
  }

  function escape() {
    if (asking) return ask(false);
    if (charge && charge.status === "aguardando") return ask(true);
    host.closeDialog();
  }

  return {
    charge,
    asking,
    escape,
    keepWaiting: () => ask(false),
    cancel,
    reset() {
      live.current = null;
      key.current = null;
      setCharge(null);
      setAsking(false);
    },
  };
}
