// What outlives one mount of the payment dialog: charges still waiting when the dialog
// closed (kept polling until they end, so a PIX paid afterwards still reaches its sale),
// the charges already turned into payments (never added twice), and the TEF approvals
// whose confirmation waits for the sale to be recorded.
import { kvGet, kvKeys } from "../../data/kv";
import type { LocalDb } from "../../data/localDb";
import type { Payment } from "../../domain/payments";
import { tefConfirm, type TefResult } from "../../devices/tef";
import type { TefTransport } from "../../devices/tefTransport";

const applied = new Set<string>();

/** Marks a charge as turned into a payment; false when it already was. */
export function claimCharge(chargeId: string): boolean {
  if (applied.has(chargeId)) return false;
  applied.add(chargeId);
  return true;
}

/** Adds the payment of a paid charge once; a paid charge its sale refuses is kept for a refund. */
export async function addPaidCharge(
  sale: { saleId: string; addAnswer: (payment: Payment) => Promise<string | null> },
  chargeId: string,
  payment: Payment,
  provider: string,
): Promise<void> {
  if (!claimCharge(chargeId)) return;
  stopWatching(chargeId);
  const refusal = await sale.addAnswer(payment);
  if (refusal !== null) recordOrphan({ chargeId, saleId: sale.saleId, amountCents: payment.amountCents, provider }, refusal);
}

/** The id of the sale the register has open now (kv `current_sale`), or null. */
export async function currentSaleId(db: LocalDb): Promise<string | null> {
  const text = await kvGet(db, kvKeys.currentSale);
  if (!text) return null;
  try {
    const sale = JSON.parse(text) as { id?: unknown };
    return typeof sale.id === "string" ? sale.id : null;
  } catch {
    return null;
  }
}

/** A paid charge whose sale was no longer open when the payment arrived: the store refunds it. */
export interface OrphanCharge {
  chargeId: string;
  saleId: string;
  amountCents: number;
  provider: string;
}

const orphans: OrphanCharge[] = [];
const orphanListeners = new Set<(orphan: OrphanCharge) => void>();

export function orphanCharges(): readonly OrphanCharge[] {
  return orphans;
}

/** Keeps a paid charge that could not go into its sale, for the store to refund. */
export function recordOrphan(orphan: OrphanCharge, why: string): void {
  orphans.push(orphan);
  console.error(`cobrança ${orphan.chargeId} paga sem entrar na venda ${orphan.saleId}: ${why}`);
  for (const listener of orphanListeners) listener(orphan);
}

export function onOrphanCharge(listener: (orphan: OrphanCharge) => void): () => void {
  orphanListeners.add(listener);
  return () => orphanListeners.delete(listener);
}

export interface Watch<C> {
  /** Identifies the charge; a second watch of the same key is ignored. */
  key: string;
  saleId: string;
  poll: () => Promise<C>;
  /** The payment when the charge is paid, "waiting" while it waits, or "ended" for any other end. */
  outcome: (charge: C) => Payment | "waiting" | "ended";
  amountCents: number;
  provider: string;
  db: LocalDb;
  onAdd: (payment: Payment) => Promise<string | null>;
  everyMs?: number;
  /** How long the charge is followed after the dialog closed. */
  forMs?: number;
}

const watching = new Map<string, () => void>();

/**
 * Follows a waiting charge after its dialog closed. A charge paid while its sale is
 * still the open one is added to it; paid after that sale ended, it is kept as an
 * orphan to refund. A poll that fails is tried again at the next tick.
 */
export function keepWatching<C>(watch: Watch<C>): void {
  if (watching.has(watch.key) || applied.has(watch.key)) return;
  const every = watch.everyMs ?? 1500;
  const until = Date.now() + (watch.forMs ?? 30 * 60 * 1000);
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;
  const stop = () => {
    stopped = true;
    if (timer) clearTimeout(timer);
    watching.delete(watch.key);
  };
  watching.set(watch.key, stop);
  const tick = async () => {
    if (stopped) return;
    try {
      const outcome = watch.outcome(await watch.poll());
      if (outcome === "ended") return stop();
      if (outcome !== "waiting") {
        stop();
        if (!claimCharge(watch.key)) return;
        const open = await currentSaleId(watch.db).catch(() => null);
        const refusal = open === watch.saleId ? await watch.onAdd(outcome) : "venda encerrada";
        if (refusal !== null) {
          recordOrphan({ chargeId: watch.key, saleId: watch.saleId, amountCents: watch.amountCents, provider: watch.provider }, refusal);
        }
        return;
      }
    } catch {
      // The next tick asks again.
    }
    if (Date.now() >= until) return stop();
    timer = setTimeout(() => void tick(), every);
  };
  timer = setTimeout(() => void tick(), every);
}

/** A cloud charge as the dialog left it: "aguardando" while it waits. */
interface WaitingCharge {
  id: string;
  status: string;
  amountCents: number;
  provider: string;
}

/**
 * Follows a charge that still waits when its dialog went (a scan closes it): `paid`
 * answers its payment once it is paid, else null. A charge that ended is let go.
 */
export function followAfterClose<C extends WaitingCharge>(
  sale: { saleId: string; db: LocalDb; onAdd: (payment: Payment) => Promise<string | null>; everyMs?: number },
  charge: C | null,
  poll: (id: string) => Promise<C>,
  paid: (charge: C) => Payment | null,
): void {
  if (!charge || charge.status !== "aguardando") return;
  keepWatching<C>({
    key: charge.id,
    saleId: sale.saleId,
    db: sale.db,
    poll: () => poll(charge.id),
    outcome: (next) => paid(next) ?? (next.status === "aguardando" ? "waiting" : "ended"),
    amountCents: charge.amountCents,
    provider: charge.provider,
    onAdd: sale.onAdd,
    everyMs: sale.everyMs,
  });
}

/** Stops following a charge (the dialog took it back, or it was cancelled). */
export function stopWatching(key: string): void {
  watching.get(key)?.();
}

interface PendingTef {
  saleId: string;
  paymentId: string;
  result: TefResult;
  transport: TefTransport;
}

const pendingTef: PendingTef[] = [];

/** A TEF approval whose confirmation waits until its sale is recorded. */
export function holdTefConfirmation(entry: PendingTef): void {
  pendingTef.push(entry);
}

function take(match: (entry: PendingTef) => boolean): PendingTef[] {
  const taken = pendingTef.filter(match);
  for (const entry of taken) pendingTef.splice(pendingTef.indexOf(entry), 1);
  return taken;
}

async function settle(entries: PendingTef[], keep: boolean): Promise<void> {
  for (const entry of entries) {
    await tefConfirm(entry.transport, entry.result, keep).catch((error: unknown) => {
      console.error(`TEF ${keep ? "CNF" : "NCN"} ${entry.result.identificacao}: ${String(error)}`);
    });
  }
}

/** The payments of `saleId` that wait for a TEF confirmation. */
export function tefPaymentsWaiting(saleId: string): string[] {
  return pendingTef.filter((entry) => entry.saleId === saleId).map((entry) => entry.paymentId);
}

/** Confirms (CNF) every TEF approval of a recorded sale, or undoes (NCN) them when it was not recorded. */
export function settleTefForSale(saleId: string, recorded: boolean): Promise<void> {
  return settle(
    take((entry) => entry.saleId === saleId),
    recorded,
  );
}

/** Undoes the TEF approval of one payment taken off its sale. */
export function undoTefPayment(paymentId: string): Promise<void> {
  return settle(
    take((entry) => entry.paymentId === paymentId),
    false,
  );
}

/** Undoes the TEF approvals of sales other than `saleId`: those sales were left without finishing. */
export function undoTefOfOtherSales(saleId: string): Promise<void> {
  return settle(
    take((entry) => entry.saleId !== saleId),
    false,
  );
}
