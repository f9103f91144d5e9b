// Stock balances: the cloud's figure from the last stock list plus what this
// register sold or took back since, the check made before a product line is
// added, and the store's policy for selling without stock.
import { lookupRows, type LocalDb, type Statement } from "../data/localDb";
import { kvPutStatement } from "../data/kv";
import { toMilli } from "./money";
import type { Operator } from "./operators";
import { operatorCan } from "./permissions";
import type { Sale, SemEstoque } from "./sale";

/** The instant the last stock list was requested; kept by this module, not the kv key table. */
export const STOCK_SYNCED_AT_KEY = "stock_synced_at";

export const SELL_WITHOUT_STOCK_KEY = "venda.sem_estoque";

export type StockPolicy = "avisar" | "autorizar" | "bloquear";

export type StockCheck = { ok: true } | { ok: false; saldo: number; regra: StockPolicy };

export interface StockEntry {
  productId: string;
  balanceMilli: number;
}

/** The policy from the store setting `pdv.estoque`: "autorizar" or "bloquear" when so, else "avisar". */
export function stockPolicy(value: unknown): StockPolicy {
  const rule = typeof value === "object" && value !== null ? (value as { semEstoque?: unknown }).semEstoque : undefined;
  return rule === "autorizar" || rule === "bloquear" ? rule : "avisar";
}

/** Replaces the stock table with a catalogue page's list, requested at `requestedAt`. */
export function stockSyncStatements(stock: readonly StockEntry[], requestedAt: number): Statement[] {
  return [
    { sql: "DELETE FROM stock" },
    ...stock.map(
      (entry): Statement => ({
        sql: "INSERT OR REPLACE INTO stock (product_id, balance_milli) VALUES (?, ?)",
        params: [entry.productId, entry.balanceMilli],
      }),
    ),
    kvPutStatement(STOCK_SYNCED_AT_KEY, String(requestedAt)),
  ];
}

interface MovedItem {
  productId?: unknown;
  quantity?: unknown;
  cancelled?: unknown;
}

function milliOf(quantity: unknown): number {
  return typeof quantity === "number" && Number.isFinite(quantity) ? toMilli(quantity) : 0;
}

/** Thousandths a sale.completed (negative) or sale.returned (positive) payload moves for the product. */
function movedMilli(type: string, payload: string, productId: string): number {
  const parsed = JSON.parse(payload) as { lines?: MovedItem[]; items?: MovedItem[] };
  if (type === "sale.completed") {
    return -(parsed.lines ?? [])
      .filter((line) => line.productId === productId && !line.cancelled)
      .reduce((sum, line) => sum + milliOf(line.quantity), 0);
  }
  return (parsed.items ?? []).filter((item) => item.productId === productId).reduce((sum, item) => sum + milliOf(item.quantity), 0);
}

/**
 * The product's balance in thousandths, or null when it has no stock control:
 * the cloud's figure plus this register's sales and returns the cloud may not
 * have counted (unsent, or sent since the stock list was requested, and never
 * one the cloud rejected).
 */
export async function stockBalance(db: LocalDb, productId: string): Promise<number | null> {
  // One statement, so the stock row, the list's instant and the events come from one
  // committed state (a catalogue page replaces the first two together); a lookup, so
  // a scan does not wait behind that page. The instant counts only as a whole number.
  const [row] = await lookupRows<{ balance: number; events: string }>(
    db,
    "SELECT s.balance_milli AS balance, (SELECT json_group_array(json_array(o.type, o.payload)) FROM outbox o " +
      "WHERE o.type IN ('sale.completed', 'sale.returned') AND o.error IS NULL AND (o.sent_at IS NULL OR o.sent_at >= " +
      "COALESCE((SELECT CASE WHEN value GLOB '[0-9]*' AND NOT value GLOB '*[^0-9]*' THEN CAST(value AS INTEGER) ELSE 0 END " +
      "FROM kv WHERE key = ?), 0)) AND o.payload LIKE ?) AS events FROM stock s WHERE s.product_id = ?",
    [STOCK_SYNCED_AT_KEY, `%${productId}%`, productId],
  );
  if (!row) return null;
  const events = JSON.parse(row.events) as [string, string][];
  return events.reduce((sum, [type, payload]) => sum + movedMilli(type, payload, productId), Number(row.balance));
}

/**
 * Whether `quantity` more of the product may be sold: the balance less the
 * sale's own lines of the product and the quantity must stay at 0 or more.
 */
export async function checkStock(
  db: LocalDb,
  policy: StockPolicy,
  sale: Sale,
  productId: string,
  quantity: number,
): Promise<StockCheck> {
  const balance = await stockBalance(db, productId);
  if (balance === null) return { ok: true };
  const inSale = (sale.lines ?? [])
    .filter((line) => line.productId === productId && !line.cancelled)
    .reduce((sum, line) => sum + toMilli(line.quantity), 0);
  if (balance - inSale - toMilli(quantity) >= 0) return { ok: true };
  return { ok: false, saldo: balance / 1000, regra: policy };
}

const PT_BR_STOCK = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 3 });

/** A balance in units, in pt-BR with at most three decimals: 0,35 or -2. */
export function formatStock(saldo: number): string {
  return PT_BR_STOCK.format(saldo);
}

export function noStockMessage(productName: string, saldo: number, policy: StockPolicy): string {
  if (policy === "bloquear") {
    return `${productName}: sem estoque no sistema (saldo ${formatStock(saldo)}). A loja não deixa vender sem estoque — fale com o dono ou o gerente.`;
  }
  return `Estoque do sistema: ${formatStock(saldo)}. A venda segue e o saldo fica negativo — avise o dono.`;
}

export function noStockReleasedMessage(authoriserName: string, productName: string): string {
  return `Venda sem estoque liberada por ${authoriserName}: ${productName}`;
}

/** What the sale screen does with a product about to be added, after its stock check. */
export type StockAction =
  | { kind: "add"; semEstoque?: SemEstoque; message?: string }
  | { kind: "refuse"; message: string }
  | { kind: "authorize" };

export function stockAction(check: StockCheck, productName: string, operator: Operator): StockAction {
  if (check.ok) return { kind: "add" };
  const message = noStockMessage(productName, check.saldo, check.regra);
  switch (check.regra) {
    case "bloquear":
      return { kind: "refuse", message };
    case "autorizar":
      return operatorCan(operator, SELL_WITHOUT_STOCK_KEY)
        ? { kind: "add", semEstoque: { saldo: check.saldo, autorizadoPor: operator.id }, message }
        : { kind: "authorize" };
    default:
      return { kind: "add", semEstoque: { saldo: check.saldo }, message };
  }
}
