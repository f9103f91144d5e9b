// What the cash menu and its entries share with the sale screen: the dialogs the
// menu opens, what the session lends to them, and the context object through which
// the screen lends what the entries act on.
import type { LocalDb } from "../../data/localDb";
import type { Operator } from "../../records/operators";
import type { Sale } from "../../domain/sale";
import type { ToneName } from "../../devices/tones";
import type { PrintLine } from "../../devices/printing/printLines";
import type { PrinterSettings } from "../../devices/printing/printerSettings";
import type { NfceResult } from "../../records/cloudRecords";
import type { CashReportScreen } from "../cashReportFlow";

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
  /** True when the display went to a monitor of its own. */
  openCustomerDisplay(): Promise<boolean>;
  toggleCamera(): void;
  onSync(): Promise<void> | void;
  onLogout(): void;
  now(): number;
}

/** The cash report flow's view of the screen, for the X and the Z. */
export function reportScreen(context: CashMenuContext): CashReportScreen {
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
