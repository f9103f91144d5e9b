// The "Menu do caixa" of the sale screen: which entries it shows, what each one
// runs, the sangria and suprimento, the X reading, the Z closing with its blind
// count, and the reprint of the last receipt. The screen lends what the entries
// act on through one context object; the decisions and the writes live here.
import { kvGet, kvKeys, kvPutStatement } from "../../data/kv";
import type { LocalDb } from "../../data/localDb";
import { readNewestFinalizedSale } from "../../data/saleRecords";
import {
  CashError,
  expectedCash,
  readOpenCashSession,
  recordCashMovement,
  type CashSessionState,
  type CountedAmounts,
} from "../../domain/cash";
import { cashMovementReasons } from "../../domain/cash/types";
import { listComandas, type ComandaSummary } from "../../domain/comandas";
import { listHeldSales } from "../../domain/heldSales";
import { cashErrorText } from "../../domain/messages";
import { formatBRL } from "../../domain/money";
import type { Operator } from "../../domain/operators";
import { activeLines, cancelSaleStatements, type Sale } from "../../domain/sale";
import type { ToneName } from "../../devices/tones";
import { cashMovementSlipLines } from "../../devices/printing/cashMovementSlip";
import { buildReportJob, type PrintLine } from "../../devices/printing/printLines";
import type { PrinterSettings } from "../../devices/printing/printerSettings";
import type { NfceResult } from "../../sync/cloudRecords";
import { cashReport, closeWithCount, reportStoreName, type CashReportScreen } from "../cashReportFlow";

export const CASH_MENU_TITLE = "Menu do caixa";

export const cashMenuIds = [
  "sangria",
  "suprimento",
  "leituraX",
  "fechamento",
  "reimprimir",
  "vendedor",
  "taxa",
  "beneficios",
  "display",
  "camera",
  "troca",
  "sync",
  "operador",
  "hardware",
  "etiquetas",
] as const;

export type CashMenuId = (typeof cashMenuIds)[number];

export interface CashMenuEntry {
  readonly id: CashMenuId;
  readonly label: string;
}

/** What the menu's entries depend on at the moment it opens. */
export interface CashMenuFacts {
  readonly sale: Sale | null;
  /** The store's service fee in per cent; 0 when it has none. */
  readonly taxaServicoPct: number;
  /** The key of the action vendedor as the key map shows it ("Shift+F5"). */
  readonly vendedorKey: string;
  readonly cameraOn: boolean;
}

/** A percentage with the decimal comma: 10 -> "10", 12.5 -> "12,5". */
function pctText(pct: number): string {
  return String(pct).replace(".", ",");
}

/** The entries of the menu, in order; the service fee and the benefits only when they apply. */
export function cashMenuEntries(facts: CashMenuFacts): CashMenuEntry[] {
  const { sale, taxaServicoPct } = facts;
  const labels: Record<CashMenuId, string | null> = {
    sangria: "Sangria",
    suprimento: "Suprimento",
    leituraX: "Leitura X (parcial)",
    fechamento: "Fechar caixa (Z)",
    reimprimir: "Reimprimir último cupom",
    vendedor: "Vendedor da venda (" + facts.vendedorKey + ")",
    taxa:
      taxaServicoPct > 0 && (sale?.lines ?? []).length > 0
        ? sale?.serviceFee
          ? "Tirar a taxa de serviço (cliente recusou)"
          : "Pôr a taxa de serviço (" + pctText(taxaServicoPct) + "%)"
        : null,
    beneficios: sale?.customer?.id ? "Benefícios e pontos do cliente" : null,
    display: "Abrir tela do cliente",
    camera: facts.cameraOn ? "Fechar a câmera" : "Ler com a câmera",
    troca: "Troca / devolução",
    sync: "Sincronizar agora",
    operador: "Trocar operador",
    hardware: "Teste de hardware",
    etiquetas: "Imprimir etiquetas",
  };
  return cashMenuIds.flatMap((id) => {
    const label = labels[id];
    return label === null ? [] : [{ id, label }];
  });
}

/**
 * The notice of the Z closing about what stays open for the next cash session:
 * the open comandas with their numbers and sum, then the held sales; null when
 * there is neither.
 */
export function zNotice(comandas: readonly ComandaSummary[], heldSales: number): string | null {
  let text = "";
  if (comandas.length > 0) {
    const numbers = comandas.map((c) => String(c.numero)).join(", ");
    const sum = comandas.reduce((total, c) => total + c.totalCents, 0);
    text +=
      "Atenção: " +
      comandas.length +
      " comanda(s) aberta(s) (" +
      numbers +
      "), somando " +
      formatBRL(sum) +
      ". Elas continuam abertas para o próximo caixa.";
  }
  if (heldSales > 0) text += " " + heldSales + " venda(s) em espera (F8) continuam guardadas.";
  return text === "" ? null : text;
}

/** The report dialog: the report's lines, its title, and whether the cash is closed (after a Z). */
export interface Leitura {
  readonly lines: readonly PrintLine[];
  readonly title: string;
  readonly closed: boolean;
}

export const LEITURA_X_TITLE = "Leitura X";
export const LEITURA_Z_TITLE = "Caixa fechado: Redução Z";

/** The hint under the report: where Esc goes. */
export function leituraHint(leitura: Pick<Leitura, "closed">): string {
  return "Esc " + (leitura.closed ? "volta para a abertura de caixa" : "volta para a venda");
}

/** The dialogs the menu opens; the screen keeps at most one open. */
export type CashMenuDialog =
  | { readonly kind: "menu" }
  | { readonly kind: "movimento"; readonly type: "sangria" | "suprimento"; readonly expectedCents: number; readonly reasons: readonly string[] }
  | { readonly kind: "fechamento"; readonly aviso: string | null }
  | { readonly kind: "leitura"; readonly leitura: Leitura }
  | { readonly kind: "troca"; readonly codigo: string | null }
  | { readonly kind: "hardware" }
  | { readonly kind: "etiquetas" };

export const cashMenuDialogKinds: ReadonlySet<string> = new Set(["menu", "movimento", "fechamento", "leitura", "troca", "hardware", "etiquetas"]);

export function isCashMenuDialog(dialog: { kind: string } | null): dialog is CashMenuDialog {
  return dialog !== null && cashMenuDialogKinds.has(dialog.kind);
}

/** What the session lends to the menu. */
export interface CashMenuSession {
  readonly operator: Operator | null;
  readonly terminalId: string | null;
  readonly storeId: string | null;
  readonly terminalName?: string | null;
  readonly storeInfo?: { readonly name: string } | null;
  readonly taxaServicoPct?: number;
  readonly printer?: PrinterSettings;
}

/** What the sale screen lends to the menu's entries. */
export interface CashMenuContext {
  readonly db: LocalDb;
  session(): CashMenuSession;
  /** The current sale; null while it is still being read. */
  sale(): Sale | null;
  /** Applies a change to the current sale (the screen's `updateSale`); false when refused. */
  updateSale(change: (sale: Sale) => Sale): boolean;
  /** Puts a sale already stored in kv on the screen as the current one. */
  showSale(sale: Sale): void;
  newSale(): Sale;
  /** Resolves once every earlier write of the current sale has reached kv. */
  settled(): Promise<void>;
  say(text: string, tone?: ToneName): void;
  /** Sounds a tone and flashes the screen, leaving the message as it is. */
  sound(tone: ToneName): void;
  openDialog(dialog: CashMenuDialog): void;
  closeDialog(): void;
  /** Prints a sale's receipt without holding the screen. */
  printReceipt(record: Sale, options: { openDrawer: boolean; successText: string | null; nfce: NfceResult | null }): void;
  /** Prints a job without holding the screen; a success text, when not null or empty, becomes the message. */
  printJob(job: Uint8Array, successText: string | null): void;
  /** From now on scanned codes are ignored (true) or routed again (false). */
  setZClosed(closed: boolean): void;
  openSellerPicker(): void;
  /** Offers the customer's benefits and points (menu flag set); true when it opened something. */
  offerBenefits(customerId: string): Promise<boolean> | boolean;
  openCustomerDisplay(): Promise<void>;
  toggleCamera(): void;
  onSync(): Promise<void> | void;
  onLogout(): void;
  now(): number;
}

function reportScreen(context: CashMenuContext): CashReportScreen {
  const session = context.session();
  return {
    db: context.db,
    operator: session.operator ? { id: session.operator.id, name: session.operator.name } : null,
    terminalId: session.terminalId,
    storeId: session.storeId,
    terminalName: session.terminalName ?? null,
    storeName: session.storeInfo?.name || null,
    printer: session.printer ?? { tipo: "nenhuma", largura: 80 },
    printJob: (job) => context.printJob(job, ""),
    now: () => context.now(),
  };
}

export const NO_OPERATOR = "Nenhum operador no caixa";

/**
 * Sangria or suprimento confirmed in its dialog: null when recorded (dialog
 * closed, tone, message, its slip printed without waiting), else the text to show.
 */
export async function recordCashMovementFromScreen(
  context: CashMenuContext,
  type: "sangria" | "suprimento",
  amountCents: number,
  reason: string,
): Promise<string | null> {
  const session = context.session();
  const operator = session.operator;
  if (!operator) return NO_OPERATOR;
  const at = context.now();
  let after: CashSessionState;
  try {
    after = await recordCashMovement(
      context.db,
      { terminalId: session.terminalId, storeId: session.storeId },
      operator,
      type,
      amountCents,
      reason,
      at,
    );
  } catch (error) {
    if (error instanceof CashError) return cashErrorText(error.code);
    throw error;
  }
  context.closeDialog();
  context.say(
    type === "sangria" ? "Sangria de " + formatBRL(amountCents) + " registrada" : "Suprimento de " + formatBRL(amountCents) + " registrado",
    "sucesso",
  );
  const printer = session.printer;
  if (printer && printer.tipo !== "nenhuma") {
    const lines = cashMovementSlipLines(
      { type, amountCents, reason: reason.trim(), expectedAfterCents: expectedCash(after), at },
      {
        width: printer.largura,
        storeName: reportStoreName(session.storeInfo?.name || null, session.terminalName ?? null),
        terminalName: session.terminalName ?? null,
        operatorName: operator.name,
      },
    );
    context.printJob(buildReportJob(lines), null);
  }
  return null;
}

// kv `last_nfce`: the fiscal outcome of the newest sale that had one, so its reprint carries it.
interface RememberedNfce {
  readonly saleId: string;
  readonly nfce: NfceResult;
}

/** The statement that keeps the fiscal outcome of a finalised sale for its reprint. */
export function rememberNfceStatement(saleId: string, nfce: NfceResult) {
  return kvPutStatement(kvKeys.lastNfce, JSON.stringify({ saleId, nfce } satisfies RememberedNfce));
}

/**
 * Keeps the fiscal outcome the receipt of a finalised sale carries (authorised,
 * pending or issued in contingency), so its reprint carries it too. A failure to
 * keep it only costs the reprint its DANFE: it is not reported.
 */
export async function rememberNfce(db: LocalDb, saleId: string, nfce: NfceResult | null | undefined): Promise<void> {
  if (!nfce || typeof nfce !== "object" || !["autorizada", "pendente", "contingencia"].includes(nfce.status)) return;
  await db.batch([rememberNfceStatement(saleId, nfce)]).catch(() => undefined);
}

/** The fiscal outcome kept for the sale, or null (a non-fiscal sale, or one issued before it was kept). */
export async function rememberedNfce(db: LocalDb, saleId: string): Promise<NfceResult | null> {
  const text = await kvGet(db, kvKeys.lastNfce);
  if (!text) return null;
  try {
    const kept = JSON.parse(text) as Partial<RememberedNfce> | null;
    return kept && kept.saleId === saleId && kept.nfce && typeof kept.nfce === "object" ? kept.nfce : null;
  } catch {
    return null;
  }
}

export const NOTHING_TO_REPRINT = "Nenhuma venda finalizada para reimprimir";

/** The newest finalised sale printed again as it was issued (its NFC-e included), without opening the drawer. */
export async function reprintLastReceipt(context: CashMenuContext): Promise<void> {
  const record = await readNewestFinalizedSale<Sale>(context.db);
  if (!record) {
    context.say(NOTHING_TO_REPRINT);
    return;
  }
  const nfce = await rememberedNfce(context.db, record.id);
  context.printReceipt(record, { openDrawer: false, successText: "Cupom reimpresso", nfce });
}

export const SALE_IN_PROGRESS = "Finalize ou cancele a venda em andamento antes de fechar o caixa";
export const ALL_CANCELLED_REASON = "Todos os itens cancelados";

/** The first steps of the Z: refused with a sale in progress, a sale of cancelled lines closed as cancelled, the notice read, the blind count opened. */
export async function startZClosing(context: CashMenuContext): Promise<void> {
  const sale = context.sale();
  if (sale === null) return;
  if (activeLines(sale).length > 0) {
    context.closeDialog();
    context.say(SALE_IN_PROGRESS);
    return;
  }
  if ((sale.lines ?? []).length > 0) {
    const session = context.session();
    const by = session.operator?.id ?? "";
    const fresh = context.newSale();
    await context.settled();
    await context.db.batch([
      ...cancelSaleStatements(
        sale,
        { reason: ALL_CANCELLED_REASON, by, authorizedBy: by, at: context.now() },
        { terminalId: session.terminalId, storeId: session.storeId },
      ),
      kvPutStatement(kvKeys.currentSale, JSON.stringify(fresh)),
    ]);
    context.showSale(fresh);
  }
  const [comandas, held] = await Promise.all([listComandas(context.db), listHeldSales(context.db)]);
  context.openDialog({ kind: "fechamento", aviso: zNotice(comandas, held.length) });
}

export const Z_FAILED = "O caixa não foi fechado: ";

/**
 * The Z closing run at most once at a time per screen: a second confirmation while
 * the first is in flight does nothing. Scanned codes are ignored from the start;
 * the report dialog (closed cash) opens only once the batch that closes the
 * session has committed. A failed Z leaves the session open, the codes routed
 * again, and answers why to the blind count dialog.
 */
export function zClosingRunner(context: CashMenuContext): (counted: CountedAmounts) => Promise<string | null> {
  let running = false;
  return async (counted) => {
    if (running) return null;
    running = true;
    context.setZClosed(true);
    try {
      const closed = await closeWithCount(reportScreen(context), counted);
      if (closed === null) {
        // No session to close: nothing was written.
        context.setZClosed(false);
        return null;
      }
      context.sound(closed.tone);
      context.openDialog({ kind: "leitura", leitura: { lines: closed.lines, title: LEITURA_Z_TITLE, closed: true } });
      return null;
    } catch (error) {
      context.setZClosed(false);
      return Z_FAILED + (error instanceof Error ? error.message : String(error));
    } finally {
      running = false;
    }
  };
}

/** Runs one entry of the menu. */
export async function menuAction(id: CashMenuId, context: CashMenuContext): Promise<void> {
  const session = context.session();
  switch (id) {
    case "sangria":
    case "suprimento": {
      const open = await readOpenCashSession(context.db);
      context.openDialog({
        kind: "movimento",
        type: id,
        expectedCents: open ? expectedCash(open) : 0,
        reasons: cashMovementReasons[id],
      });
      return;
    }
    case "leituraX": {
      const open = await readOpenCashSession(context.db);
      if (!open) return;
      const lines = await cashReport(reportScreen(context), "X", open);
      context.openDialog({ kind: "leitura", leitura: { lines, title: LEITURA_X_TITLE, closed: false } });
      return;
    }
    case "fechamento":
      await startZClosing(context);
      return;
    case "reimprimir":
      context.closeDialog();
      await reprintLastReceipt(context);
      return;
    case "vendedor":
      context.openSellerPicker();
      return;
    case "taxa": {
      context.closeDialog();
      const sale = context.sale();
      if (!sale) return;
      if ((sale.payments ?? []).length > 0) {
        context.say("Venda com pagamento lançado: tire os pagamentos (F9) para mudar a taxa");
        return;
      }
      if (sale.serviceFee) {
        if (context.updateSale((s) => ({ ...s, serviceFee: null }))) context.say("Taxa de serviço retirada");
      } else if (context.updateSale((s) => ({ ...s, serviceFee: { pct: session.taxaServicoPct ?? 0 } }))) {
        context.say("Taxa de serviço incluída");
      }
      return;
    }
    case "beneficios": {
      context.closeDialog();
      const customerId = context.sale()?.customer?.id;
      if (!customerId) return;
      if (!(await context.offerBenefits(customerId))) context.say("O cliente não tem benefícios nem pontos para usar agora");
      return;
    }
    case "display":
      context.closeDialog();
      await context.openCustomerDisplay().catch(() => undefined);
      context.say("Tela do cliente aberta: arraste para o segundo monitor");
      return;
    case "camera":
      context.closeDialog();
      context.toggleCamera();
      return;
    case "troca":
      if (!session.operator) {
        context.say(NO_OPERATOR);
        context.closeDialog();
        return;
      }
      context.openDialog({ kind: "troca", codigo: null });
      return;
    case "sync":
      context.closeDialog();
      await context.onSync();
      return;
    case "operador":
      context.closeDialog();
      context.onLogout();
      return;
    case "hardware":
      context.openDialog({ kind: "hardware" });
      return;
    case "etiquetas":
      context.openDialog({ kind: "etiquetas" });
      return;
  }
}

/**
 * The menu's entries run one at a time: a second Enter on an entry while the
 * first is still at work (an X being recorded, the Z's notice being read) does
 * nothing, so nothing is recorded or printed twice.
 */
export function menuRunner(context: CashMenuContext): (id: CashMenuId) => Promise<void> {
  let running = false;
  return async (id) => {
    if (running) return;
    running = true;
    try {
      await menuAction(id, context);
    } finally {
      running = false;
    }
  };
}
