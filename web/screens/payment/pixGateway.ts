// The PIX gateway route: the store's gateway in the cloud creates a charge, the screen
// polls it until it is paid, and Escape asks before cancelling a charge that still
// waits. A charge still waiting when the dialog goes is followed until it ends.
import { useEffect, useRef, useState } from "react";
import type { PixCharge } from "../../sync/cloudRecords";
import { brCodeProblem, gatewayPixPayment } from "./chargeRoutes";
import { addPaidCharge, followAfterClose } from "./chargeWatch";
import type { RouteHost } from "./paymentPeers";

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
  const latest = useRef({ host, charge });
  latest.current = { host, charge };

  useEffect(() => {
    if (!active || amountCents === null || charge || live.current) return;
    const token = {};
    live.current = token;
    peers.createPixCharge({ saleId: host.saleId, amountCents }).then(
      (created) => {
        if (live.current !== token) {
          void latest.current.host.peers.cancelPixCharge(created.id).catch(() => undefined);
          return;
        }
        setCharge(created);
        const problem = brCodeProblem(created.brCode);
        if (problem) host.setMessage(problem);
      },
      () => {
        if (live.current !== token) return;
        live.current = null;
        host.markFailed("gateway");
        if (latest.current.host.session.pixKey) host.setMessage("PIX integrado indisponível: usando o PIX manual");
        else host.startOver("PIX integrado indisponível e sem chave PIX manual");
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [active, amountCents, charge]);

  useEffect(() => {
    const token = live.current;
    if (!active || !charge || charge.status !== "aguardando" || !token) return;
    const timer = setTimeout(() => {
      peers.getPixCharge(charge.id).then(
        (next) => {
          if (live.current !== token || next.id !== charge.id) return;
          if (next.status === "paga") return void addPaidCharge(host, next.id, gatewayPixPayment(next, host.operatorId), next.provider);
          setCharge((shown) => (shown?.id === charge.id ? next : shown));
        },
        () => setCharge((shown) => (shown?.id === charge.id ? { ...charge } : shown)),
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
      const { host: last, charge: left } = latest.current;
      followAfterClose({ ...last, everyMs: last.peers.pollMs }, left, (id) => last.peers.getPixCharge(id), (next) =>
        next.status === "paga" ? gatewayPixPayment(next, last.operatorId) : null,
      );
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
    if (after?.status === "paga") return void addPaidCharge(host, after.id, gatewayPixPayment(after, host.operatorId), after.provider);
    if (after) setCharge(after);
    // What the dialog leaves behind: a charge the cancel could not confirm is still followed.
    latest.current = { ...latest.current, charge: after ?? waiting };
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
      setCharge(null);
      setAsking(false);
    },
  };
}
