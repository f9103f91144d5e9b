// Finishing a paid sale: its record in one transaction (with the next sale put in
// its place and the customer's used benefit removed), the next sale on screen at
// once, then the NFC-e and the receipt or drawer in the background.
import { kvKeys, kvPutStatement } from "../data/kv";
import type { LocalDb, Statement } from "../data/localDb";
import { loyaltyPointsWithUnsent } from "../domain/customers";
import { consumeCustomerBenefit } from "../data/customerStore";
import { loyaltyAmountText, loyaltyEarned, type FidelidadeSettings } from "../domain/loyalty";
import { saleErrorText } from "../domain/messages";
import { changeDue, finalizeFailureCode, finalizeSaleStatements } from "../domain/payments";
import { SaleError, saleServiceFeeCents, saleTotalCents, type Sale } from "../domain/sale";
import type { ToneName } from "../devices/tones";
import type { NfceResult } from "../records/cloudRecords";
import { crashPoint } from "./crashPoints";
import { issueFiscalDocument } from "./fiscalDocument";
import { nfcePendingStatement } from "../data/fiscalStore";

/** What the register shows of the sale just finished. */
export interface LastSaleSummary {
  totalCents: number;
  /** The service fee paid on top of `totalCents`, when the sale had one. */
  serviceFeeCents?: number;
  changeCents: number;
  fidelidade?: string;
}

export interface FinishSettings {
  cashSessionId: string | null;
  operatorId: string | null;
  terminalId: string | null;
  storeId: string | null;
  fidelidade: FidelidadeSettings | null;
  fiscal: { mode: "nao_fiscal" | "nfce"; environment: string };
  printer: { tipo: string };
  receipt: { impressao: string };
}

/** The sale screen's side of the finishing; the outside calls are given so tests can stand in for them. */
export interface FinishScreen {
  db: LocalDb;
  sale: Sale | null;
  settings: FinishSettings;
  now(): number;
  /** An id for the instant `at` (the page's generator). */
  newId(at: number): string;
  newSale(): Sale;
  /** Resolves once every earlier write of the current sale has reached kv. */
  settled(): Promise<void>;
  /** Shows the next sale (already stored in kv by the finishing batch). */
  showNextSale(next: Sale): void;
  closeDialog(): void;
  signalFeedback(tone: ToneName): void;
  setLastSale(summary: LastSaleSummary): void;
  say(text: string, tone?: ToneName): void;
  /** The cloud's NFC-e for the finalised sale; `signal` cancels the request. */
  requestNfce(record: Sale, signal: AbortSignal): Promise<NfceResult>;
  /** How long the NFC-e answer is awaited before the request is cancelled and the sale goes to contingency. */
  nfceTimeoutMs: number;
  /**
   * The contingency document of the record: null when no kit is stored. `alsoWrite`
   * gives the statements that join the batch of the document once it is built.
   */
  issueContingency(record: Sale, alsoWrite: (nfce: NfceResult) => Statement[]): Promise<NfceResult | null>;
  printReceipt(record: Sale, options: { openDrawer: boolean; successText: string | null; nfce: NfceResult | null }): void;
  openDrawer(): void;
  askPrint(record: Sale, nfce: NfceResult | null): void;
}

export const MISSING_CONTEXT = "Caixa ou operador ausente";

function refusalText(code: string): string {
  return saleErrorText(code);
}

/** The sale with the loyalty figures of this purchase, when the customer takes part. */
async function withLoyalty(db: LocalDb, sale: Sale, settings: FidelidadeSettings | null): Promise<Sale> {
  const customerId = sale.customer?.id;
  const resgate = sale.fidelidade?.resgate ?? null;
  if (!customerId || !settings || (!settings.ativo && !resgate)) return sale;
  const balance = await loyaltyPointsWithUnsent(db, customerId);
  const ganhos = loyaltyEarned(settings, sale);
  const redeemed = resgate?.pontos ?? 0;
  return { ...sale, fidelidade: { ...(sale.fidelidade ?? {}), ganhos, saldo: balance - redeemed + ganhos, modo: settings.modo } };
}

/**
 * The statements that finish a sale: the record of `finalizeSaleStatements`, the
 * used customer benefit removed, the next sale stored as the one in progress and,
 * when it needs one, the sale put on the list of fiscal documents to issue, all in
 * one transaction: a sale is never recorded while it stays open, nor a benefit kept
 * after the sale that used it, nor a fiscal sale recorded without its document due.
 */
export function finishStatements(sale: Sale, recorded: Statement[], next: Sale, fiscalAt: number | null = null): Statement[] {
  const statements = [...recorded];
  if (fiscalAt !== null) statements.push(nfcePendingStatement(sale.id, fiscalAt));
  const customerId = sale.customer?.id;
  if (sale.beneficio?.id && customerId) statements.push(consumeCustomerBenefit(customerId, sale.beneficio.id));
  statements.push(kvPutStatement(kvKeys.currentSale, JSON.stringify(next)));
  return statements;
}

/** The NFC-e of the record, issued by the checkout's fiscal module, with the operator's message. */
async function fiscalOutcome(screen: FinishScreen, record: Sale): Promise<NfceResult | null> {
  const { settings } = screen;
  const outcome = await issueFiscalDocument(
    {
      db: screen.db,
      requestNfce: screen.requestNfce,
      limitMs: screen.nfceTimeoutMs,
      issueContingency: screen.issueContingency,
      environment: settings.fiscal.environment,
      now: screen.now,
      actor: { operatorId: settings.operatorId ?? "", terminalId: settings.terminalId, storeId: settings.storeId },
    },
    record,
  );
  if (outcome.text !== null) screen.say(outcome.text, outcome.tone);
  return outcome.nfce;
}

async function afterRecord(screen: FinishScreen, record: Sale): Promise<void> {
  const hasCash = (record.payments ?? []).some((p) => p.method === "dinheiro");
  // The outcome the receipt carries is the one kept for its reprint, in the batch that settled it.
  const nfce = screen.settings.fiscal.mode === "nfce" ? await fiscalOutcome(screen, record) : null;
  if (screen.settings.printer.tipo === "nenhuma") return;
  if (screen.settings.receipt.impressao === "automatica") {
    screen.printReceipt(record, { openDrawer: hasCash, successText: null, nfce });
    return;
  }
  if (hasCash) screen.openDrawer();
  if (screen.settings.receipt.impressao === "perguntar") screen.askPrint(record, nfce);
}

/** The crash point right after the sale's record is written, before anything else follows. */
export const FINISH_RECORDED = "finish.recorded";

/**
 * Records the current sale and starts the next one. Answers null and the record it
 * built when the sale was recorded (the NFC-e and the printout follow in the
 * background; `done` settles when they have), or the operator's text when nothing was
 * written. Database failures other than the known refusals pass to the caller.
 */
export async function finishSale(screen: FinishScreen): Promise<{ text: string | null; done: Promise<void>; record?: Sale }> {
  const idle = Promise.resolve();
  const { settings, sale } = screen;
  if (!sale || !settings.cashSessionId || !settings.operatorId) return { text: MISSING_CONTEXT, done: idle };
  const priced = await withLoyalty(screen.db, sale, settings.fidelidade);
  const at = screen.now();
  let recorded: Statement[];
  try {
    recorded = finalizeSaleStatements(priced, {
      cashSessionId: settings.cashSessionId,
      operatorId: settings.operatorId,
      terminalId: settings.terminalId,
      storeId: settings.storeId,
      at,
      cashMovementId: screen.newId(at),
    });
  } catch (error) {
    if (error instanceof SaleError) return { text: refusalText(error.code), done: idle };
    throw error;
  }
  const next = screen.newSale();
  // Writes of the sale queued before this one must not land after it and bring it back.
  await screen.settled();
  try {
    await screen.db.batch(finishStatements(priced, recorded, next, settings.fiscal.mode === "nfce" ? at : null));
  } catch (error) {
    const code = finalizeFailureCode(error);
    if (code) return { text: refusalText(code), done: idle };
    throw error;
  }
  await crashPoint(FINISH_RECORDED);
  const record = JSON.parse(String(recorded.find((s) => s.sql.startsWith("INSERT INTO sale_record"))!.params![2])) as Sale;
  const change = changeDue(priced);
  screen.showNextSale(next);
  screen.closeDialog();
  screen.signalFeedback("sucesso");
  const fid = priced.fidelidade;
  const summary: LastSaleSummary = { totalCents: saleTotalCents(priced), changeCents: change };
  const fee = saleServiceFeeCents(priced);
  if (fee > 0) summary.serviceFeeCents = fee;
  if (fid && typeof fid.saldo === "number") {
    summary.fidelidade = `+${loyaltyAmountText(settings.fidelidade, fid.ganhos ?? 0)} · saldo ${loyaltyAmountText(settings.fidelidade, fid.saldo)}`;
  }
  screen.setLastSale(summary);
  screen.say("");
  const done = afterRecord(screen, record).catch((error: unknown) => {
    screen.say(`Impressora: ${error instanceof Error ? error.message : String(error)}`, "erro");
  });
  return { text: null, done, record };
}
