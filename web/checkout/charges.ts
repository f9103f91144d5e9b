// PIX gateway and card-terminal charges on the books. A charge is written to the list
// of pending charges before the cloud is asked for it; its end is written in the batch
// that changes the sale (the payment added to its sale, still open) or that records it
// as an orphan to give back (paid after its sale ended, or refused by it), or, for a
// charge that ended unpaid, alone. Every pass over the list (at start-up, at each
// synchronisation cycle and while the sale screen is open) polls each pending charge
// once, so none is dropped by a redraw, an operator change or a restart.
import { chargeEndedStatement, chargeIntentStatement, chargeKnownStatements, readPendingCharges, type ChargeIntent } from "../data/chargeStore";
import { kvKeys, kvPutStatement } from "../data/kv";
import type { LocalDb, Statement } from "../data/localDb";
import { addPayment, identifiedPayment, readPaymentChecks, type Payment } from "../domain/payments";
import { saleErrorText } from "../domain/messages";
import { SaleError, type Sale } from "../domain/sale";
import { loadCurrentSale } from "../domain/sale/store";
import { orphanChargeStatements, orphanChargesWritten } from "../payments/orphanCharges";
import { ApiError } from "../sync/apiError";
import type { PixCharge, PosCancelAnswer, PosCharge, PosChargeRequest } from "../records/cloudRecords";
import { gatewayPixPayment, terminalPayment } from "./chargePayments";
import { crashPoint } from "./crashPoints";

export type { ChargeIntent } from "../data/chargeStore";

/** The cloud's charge calls. */
export interface ChargePeers {
  createPixCharge(charge: { saleId: string; amountCents: number; requestKey: string }): Promise<PixCharge>;
  getPixCharge(id: string): Promise<PixCharge>;
  cancelPixCharge(id: string): Promise<void>;
  createPosCharge(request: PosChargeRequest): Promise<PosCharge>;
  getPosCharge(id: string): Promise<PosCharge>;
  cancelPosCharge(id: string): Promise<PosCancelAnswer>;
}

/** Whoever holds the sale in progress: the sale screen while it is open, else kv. */
export interface SaleHolder {
  /**
   * Adds the payment of a paid charge to the sale `saleId` when it is the open one,
   * writing `alsoWrite` in the batch that stores the sale: null when added (or when the
   * sale already carries that charge's payment), else the refusal.
   */
  addToSale(saleId: string, payment: Payment, alsoWrite: Statement[]): Promise<string | null>;
}

export interface ChargeDeps {
  db: LocalDb;
  peers: ChargePeers;
  holder: SaleHolder;
  now(): number;
}

export type CloudCharge = PixCharge | PosCharge;

/** What the end of a charge did: its payment went on the sale, became an orphan, or there was none. */
export type ChargeEnd =
  { kind: "added" } | { kind: "orphan"; why: string } | { kind: "unpaid"; charge: CloudCharge } | { kind: "waiting"; charge: CloudCharge };

export const SALE_ENDED = "venda encerrada";

/** The crash points of a charge, in the order a charge paid at once goes through them. */
export const CHARGE_CRASH_POINTS = ["charge.intent-written", "charge.created", "charge.known-written", "charge.ended-seen", "charge.settled"] as const;

/** The charge id a payment of a cloud charge names: the gateway's charge, or the terminal's. */
export function paymentChargeId(payment: Payment): string | null {
  return payment.pix?.chargeId ?? payment.pix?.pos?.chargeId ?? payment.card?.pos?.chargeId ?? null;
}

/** Whether the sale already carries the payment of charge `chargeId`. */
export function carriesCharge(sale: Sale, chargeId: string): boolean {
  return (sale.payments ?? []).some((p) => paymentChargeId(p) === chargeId);
}

function createRequest(peers: ChargePeers, intent: ChargeIntent): Promise<CloudCharge> {
  const { key: requestKey, saleId, amountCents } = intent;
  if (intent.kind === "pix") return peers.createPixCharge({ saleId, amountCents, requestKey });
  return peers.createPosCharge({ requestKey, saleId, method: intent.method, amountCents, installments: intent.installments });
}

/**
 * Asks the cloud for the charge of `intent`, written to the books first. A refusal of
 * the cloud takes it off again; a request lost on the way leaves it for the next pass,
 * which asks again with the same key. While the request is in flight the passes leave
 * the charge to it.
 */
export async function requestCharge(deps: ChargeDeps, intent: ChargeIntent): Promise<CloudCharge> {
  const release = watchCharge(deps.db, intent.key);
  try {
    await deps.db.batch([chargeIntentStatement(intent)]);
    await crashPoint("charge.intent-written");
    let charge: CloudCharge;
    try {
      charge = await createRequest(deps.peers, intent);
    } catch (error) {
      if (error instanceof ApiError) await deps.db.batch([chargeEndedStatement(intent.key)]);
      throw error;
    }
    await crashPoint("charge.created");
    await deps.db.batch(chargeKnownStatements({ ...intent, chargeId: charge.id, provider: charge.provider }));
    await crashPoint("charge.known-written");
    return charge;
  } finally {
    release();
  }
}

/** The payment of a paid charge; "waiting" while it waits; "unpaid" for any other end. */
function paymentOf(intent: ChargeIntent, charge: CloudCharge): Payment | "waiting" | "unpaid" {
  if (charge.status === "aguardando") return "waiting";
  if (intent.kind === "pix") return charge.status === "paga" ? gatewayPixPayment(charge as PixCharge, intent.operatorId) : "unpaid";
  return charge.status === "aprovada" ? terminalPayment(charge as PosCharge, intent.operatorId, intent.row) : "unpaid";
}

// The charges being ended now, per database: a pass and a screen never end one twice.
const ending = new WeakMap<LocalDb, Set<string>>();

function endingOf(db: LocalDb): Set<string> {
  let set = ending.get(db);
  if (!set) ending.set(db, (set = new Set()));
  return set;
}

/**
 * Applies a charge's latest state: a paid charge goes on its sale, or, refused or with
 * its sale ended, becomes an orphan in the same batch that takes it off the list; an
 * unpaid end takes it off alone. A charge no longer on the list (ended already) is
 * left alone and answers "waiting" with its state.
 */
export async function settleCharge(deps: ChargeDeps, key: string, charge: CloudCharge): Promise<ChargeEnd> {
  const busy = endingOf(deps.db);
  if (busy.has(key)) return { kind: "waiting", charge };
  busy.add(key);
  try {
    const intent = (await readPendingCharges(deps.db)).find((c) => c.key === key);
    if (!intent) return { kind: "waiting", charge };
    const known = { ...intent, chargeId: charge.id, provider: charge.provider };
    const outcome = paymentOf(known, charge);
    if (outcome === "waiting") return { kind: "waiting", charge };
    await crashPoint("charge.ended-seen");
    const ended = [chargeEndedStatement(key)];
    if (outcome === "unpaid") {
      await deps.db.batch(ended);
      await crashPoint("charge.settled");
      return { kind: "unpaid", charge };
    }
    const refusal = await deps.holder.addToSale(intent.saleId, outcome, ended);
    if (refusal === null) {
      await crashPoint("charge.settled");
      return { kind: "added" };
    }
    const { saleId, amountCents, operatorId } = intent;
    const orphan = {
      chargeId: charge.id,
      saleId,
      amountCents: outcome.amountCents || amountCents,
      method: outcome.method,
      provider: charge.provider,
      why: refusal,
      operatorId,
      at: deps.now(),
    };
    await deps.db.batch([...(await orphanChargeStatements(deps.db, orphan)), ...ended]);
    orphanChargesWritten();
    await crashPoint("charge.settled");
    return { kind: "orphan", why: refusal };
  } finally {
    busy.delete(key);
  }
}

async function pollOnce(deps: ChargeDeps, intent: ChargeIntent): Promise<CloudCharge> {
  if (intent.chargeId === null) {
    // The request may never have been answered: asked again with its key, the cloud
    // answers the charge it made (or makes it). No one is waiting for it any more: a
    // charge still waiting is cancelled, and followed until it ends.
    const charge = await createRequest(deps.peers, intent);
    await deps.db.batch(chargeKnownStatements({ ...intent, chargeId: charge.id, provider: charge.provider }));
    if (charge.status !== "aguardando") return charge;
    if (intent.kind === "pix") {
      await deps.peers.cancelPixCharge(charge.id);
      return deps.peers.getPixCharge(charge.id);
    }
    return (await deps.peers.cancelPosCharge(charge.id)).charge;
  }
  return intent.kind === "pix" ? deps.peers.getPixCharge(intent.chargeId) : deps.peers.getPosCharge(intent.chargeId);
}

// The charges someone follows now (a request in flight, a dialog that polls the charge it
// shows), per database, with how many follow each: the passes leave them alone.
const watched = new WeakMap<LocalDb, Map<string, number>>();

/** `key` is followed until the answered function is called. */
export function watchCharge(db: LocalDb, key: string): () => void {
  let counts = watched.get(db);
  if (!counts) watched.set(db, (counts = new Map()));
  const map = counts;
  map.set(key, (map.get(key) ?? 0) + 1);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const left = (map.get(key) ?? 1) - 1;
    if (left > 0) map.set(key, left);
    else map.delete(key);
  };
}

/** One pass over the pending charges: each is polled once and ended when it has ended. A poll that fails waits for the next pass. */
export async function carryCharges(deps: ChargeDeps): Promise<ChargeEnd[]> {
  const ends: ChargeEnd[] = [];
  for (const intent of await readPendingCharges(deps.db)) {
    if (endingOf(deps.db).has(intent.key) || watched.get(deps.db)?.has(intent.key)) continue;
    try {
      ends.push(await settleCharge(deps, intent.key, await pollOnce(deps, intent)));
    } catch (error) {
      // A request the cloud refuses made no charge: it leaves the books. Anything else waits for the next pass.
      if (intent.chargeId === null && error instanceof ApiError && error.status >= 400)
        await deps.db.batch([chargeEndedStatement(intent.key)]).catch(() => undefined);
    }
  }
  return ends;
}

/**
 * The sale holder of kv `current_sale`, for when no screen holds the sale (start-up, a
 * synchronisation with the sale screen closed): the payment and `alsoWrite` in one batch.
 * A screen that took the sale meanwhile takes the payment instead: the batch is issued
 * only while none holds it, so a screen reading the sale after that reads it paid.
 */
export function kvSaleHolder(db: LocalDb, newId: () => string, now: () => number): SaleHolder {
  return {
    async addToSale(saleId, payment, alsoWrite) {
      const sale = await loadCurrentSale(db, newId());
      if (sale.id !== saleId) return holders.get(db)?.addToSale(saleId, payment, alsoWrite) ?? SALE_ENDED;
      const chargeId = paymentChargeId(payment);
      let next = sale;
      if (chargeId === null || !carriesCharge(sale, chargeId)) {
        try {
          next = addPayment(sale, identifiedPayment(payment, newId), await readPaymentChecks(db, sale, payment, now()));
        } catch (error) {
          if (error instanceof SaleError) return saleErrorText(error.code);
          throw error;
        }
      }
      const screen = holders.get(db);
      if (screen) return screen.addToSale(saleId, payment, alsoWrite);
      await db.batch([kvPutStatement(kvKeys.currentSale, JSON.stringify(next)), ...alsoWrite]);
      return null;
    },
  };
}

// The holder of each database's sale while a screen holds it.
const holders = new WeakMap<LocalDb, SaleHolder>();

/** The sale screen holds the sale from now until the answered function is called. */
export function attachSaleHolder(db: LocalDb, holder: SaleHolder): () => void {
  holders.set(db, holder);
  return () => {
    if (holders.get(db) === holder) holders.delete(db);
  };
}

/** The screen's holder while one is attached, else `fallback`. */
export function saleHolderOf(db: LocalDb, fallback: SaleHolder): SaleHolder {
  return holders.get(db) ?? fallback;
}
