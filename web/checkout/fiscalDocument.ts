// The fiscal document of a recorded sale. The sale goes on the list of documents to
// issue in the batch that records it; the document settles it in one batch (the list
// entry gone, the outcome kept for the reprint, and for a contingency document its
// number and its outbox event). At start-up and at every synchronisation cycle each
// sale still on the list is carried to its end: the cloud is asked again with the
// sale's id (so a document it already made is answered, never a second one), else the
// register issues it in contingency.
import { nfceSettledStatement, readPendingNfce, rememberNfceStatement } from "../data/fiscalStore";
import type { LocalDb, Statement } from "../data/localDb";
import { outboxStatement, type AuditEvent } from "../data/outbox";
import { readFinalizedSale } from "../data/saleRecords";
import type { ToneName } from "../devices/tones";
import type { Sale } from "../domain/sale";
import type { NfceResult } from "../records/cloudRecords";
import { crashPoint } from "./crashPoints";

export interface FiscalDeps {
  db: LocalDb;
  /** The cloud's NFC-e for the finalised sale; `signal` cancels the request. */
  requestNfce(record: Sale, signal: AbortSignal): Promise<NfceResult>;
  /** How long the cloud's answer is awaited before the request is cancelled and the sale goes to contingency. */
  limitMs: number;
  /**
   * The contingency document of the record: null when no kit is stored. `alsoWrite`
   * gives the statements that join the batch of the document once it is built.
   */
  issueContingency(record: Sale, alsoWrite: (nfce: NfceResult) => Statement[]): Promise<NfceResult | null>;
  /** The fiscal environment of a pending outcome made here. */
  environment: string;
  now(): number;
  /** Who is named on the audit event of a contingency document issued after the limit. */
  actor: { operatorId: string; terminalId: string | null; storeId: string | null };
}

/** The document the receipt carries (null for none) and the operator's message. */
export interface FiscalOutcome {
  nfce: NfceResult | null;
  text: string | null;
  tone?: ToneName;
}

/** The audit action of a contingency document issued while the cloud's own issue of the sale was unanswered. */
export const CONTINGENCY_AFTER_LIMIT = "nfce.contingencia_apos_limite";
/** The crash points of a sale's fiscal document, after the finishing batch recorded the sale. */
export const FISCAL_CRASH_POINTS = ["finish.recorded", "nfce.answered", "nfce.settled", "nfce.unanswered", "nfce.contingency-written"] as const;

/** How long the cloud's NFC-e answer is awaited before contingency. */
export const NFCE_LIMIT_MS = 15_000;
export const NFCE_NO_CONNECTION = "Sem conexão: NFC-e pendente, será emitida quando a internet voltar";

type Issued = FiscalOutcome & { answered: boolean };

// The sales whose document is being issued now, per database, with the issue's outcome:
// the finishing and a synchronisation pass never issue the same sale's document at once.
const issuing = new WeakMap<LocalDb, Map<string, Promise<Issued>>>();

/** The issue of `saleId` in flight, or `task` started as it; `fresh` says which. */
function oneAtATime(db: LocalDb, saleId: string, task: () => Promise<Issued>): { outcome: Promise<Issued>; fresh: boolean } {
  let inFlight = issuing.get(db);
  if (!inFlight) issuing.set(db, (inFlight = new Map()));
  const known = inFlight.get(saleId);
  if (known) return { outcome: known, fresh: false };
  const map = inFlight;
  const outcome = task().finally(() => map.delete(saleId));
  map.set(saleId, outcome);
  return { outcome, fresh: true };
}

/** The cloud's answer within the limit, "limit" when the limit came first (the request is then cancelled), or null on failure. */
async function cloudAnswer(deps: FiscalDeps, record: Sale): Promise<NfceResult | "limit" | null> {
  const request = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<"limit">((resolve) => (timer = setTimeout(() => resolve("limit"), deps.limitMs)));
  try {
    const reply = await Promise.race([deps.requestNfce(record, request.signal), limit]);
    if (reply === "limit") return "limit";
    return reply && typeof reply === "object" ? reply : null;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
    // At the limit the request is cancelled: an answer after it is never used.
    request.abort();
  }
}

/**
 * The audit event that goes with a contingency document issued after the limit: the
 * cloud may still have made its own document for the sale; the one the customer holds
 * (this one) stands and the cloud cancels its own.
 */
function afterLimitAudit(deps: FiscalDeps, record: Sale, nfce: NfceResult): Statement {
  const event: AuditEvent = {
    action: CONTINGENCY_AFTER_LIMIT,
    actorType: "usuario",
    actorId: deps.actor.operatorId,
    terminalId: deps.actor.terminalId,
    storeId: deps.actor.storeId,
    entityType: "sale",
    entityId: record.id,
    data: { saleId: record.id, chaveContingencia: nfce.chave, serie: nfce.serie, numero: nfce.numero, chaveNuvem: null, limiteMs: deps.limitMs },
    occurredAt: deps.now(),
  };
  return outboxStatement("audit.event", event, event.occurredAt);
}

async function settle(db: LocalDb, saleId: string, nfce: NfceResult | null): Promise<void> {
  await db.batch([nfceSettledStatement(saleId), ...(nfce ? [rememberNfceStatement(saleId, nfce)] : [])]);
  await crashPoint("nfce.settled");
}

/** Contingency, else the pending outcome made here (the sale stays on the list). */
async function withoutAnswer(deps: FiscalDeps, record: Sale, afterLimit: boolean): Promise<FiscalOutcome> {
  await crashPoint("nfce.unanswered");
  try {
    const issued = await deps.issueContingency(record, (nfce) => [
      nfceSettledStatement(record.id),
      rememberNfceStatement(record.id, nfce),
      ...(afterLimit ? [afterLimitAudit(deps, record, nfce)] : []),
    ]);
    if (issued) {
      await crashPoint("nfce.contingency-written");
      return { nfce: issued, text: `NFC-e ${issued.numero} emitida em contingência: será transmitida quando a internet voltar` };
    }
  } catch (error) {
    const text = error instanceof Error ? error.message : typeof error === "string" ? error : "";
    return { nfce: null, text: `NFC-e não emitida em contingência: ${text || "erro"}`, tone: "erro" };
  }
  const pending: NfceResult = {
    status: "pendente",
    serie: 0,
    numero: 0,
    chave: "",
    protocolo: null,
    consultaUrl: null,
    qrCodeUrl: null,
    environment: deps.environment,
  };
  await deps.db.batch([rememberNfceStatement(record.id, pending)]).catch(() => undefined);
  return { nfce: pending, text: NFCE_NO_CONNECTION };
}

async function issue(deps: FiscalDeps, record: Sale, askCloud: boolean): Promise<FiscalOutcome & { answered: boolean }> {
  const reply = askCloud ? await cloudAnswer(deps, record) : null;
  if (reply === null || reply === "limit") return { ...(await withoutAnswer(deps, record, reply === "limit")), answered: false };
  const answer = reply;
  await crashPoint("nfce.answered");
  if (answer.status === "autorizada" || answer.status === "pendente") {
    await settle(deps.db, record.id, answer);
    const text = answer.status === "autorizada" ? `NFC-e ${answer.numero} autorizada` : "NFC-e pendente: será emitida assim que possível";
    return { nfce: answer, text, answered: true };
  }
  if (answer.status === "erro") return { nfce: null, text: `NFC-e não emitida: ${answer.motivo || "erro"}`, tone: "erro", answered: true };
  // A refusal is the cloud's last word on the sale; any other answer ends it too, without a message.
  await settle(deps.db, record.id, null);
  if (answer.status === "rejeitada") return { nfce: null, text: `NFC-e não emitida: ${answer.motivo || "erro"}`, tone: "erro", answered: true };
  return { nfce: null, text: null, answered: true };
}

/**
 * Issues the fiscal document of a sale just recorded (already on the list): the cloud's,
 * else contingency, else the pending outcome. A synchronisation pass issuing it right
 * now gives its outcome instead.
 */
export async function issueFiscalDocument(deps: FiscalDeps, record: Sale): Promise<FiscalOutcome> {
  const { nfce, text, tone } = await oneAtATime(deps.db, record.id, () => issue(deps, record, true)).outcome;
  return tone ? { nfce, text, tone } : { nfce, text };
}

/**
 * Carries every recorded sale still without its fiscal document to its end, oldest
 * first; a sale whose document is being issued now is left to that issue. Once the
 * cloud has not answered for one sale, the others of this pass go straight to
 * contingency. Answers how many sales left the list.
 */
export async function carryFiscalDocuments(deps: FiscalDeps): Promise<number> {
  let askCloud = true;
  let settled = 0;
  for (const { saleId } of await readPendingNfce(deps.db)) {
    const { outcome, fresh } = oneAtATime(deps.db, saleId, async () => {
      const record = await readFinalizedSale<Sale>(deps.db, saleId);
      if (!record) {
        await deps.db.batch([nfceSettledStatement(saleId)]);
        return { nfce: null, text: null, answered: true };
      }
      const actor = { ...deps.actor, operatorId: record.operatorId ?? deps.actor.operatorId };
      return issue({ ...deps, actor }, record, askCloud);
    });
    if (!fresh) continue;
    try {
      if (!(await outcome).answered) askCloud = false;
      if (!(await readPendingNfce(deps.db)).some((p) => p.saleId === saleId)) settled++;
    } catch (error) {
      console.error(`NFC-e da venda ${saleId} não emitida: ${error instanceof Error ? error.message : String(error)}`);
    }
  }
  return settled;
}
