// Stock balances: the cloud's figure from the last stock list plus what this
// register sold or took back since, the check made before a product line is
// added, and the store's policy for selling without stock.
import type { LocalDb } from "../data/localDb";
import { stockMilliWithEvents } from "../data/stockStore";
import { toMilli } from "./money";
import type { Operator } from "../records/operators";
import { operatorCan } from "./permissions";
import type { Sale, SemEstoque } from "./sale";
import type { Check } from "./result";

export const SELL_WITHOUT_STOCK_KEY = "venda.sem_estoque";

export type StockPolicy = "avisar" | "autorizar" | "bloquear";

export type StockCheck = Check<object, { saldo: number; regra: StockPolicy }>;

/** The policy from the store setting `pdv.estoque`: "autorizar" or "bloquear" when so, else "avisar". */
export function stockPolicy(value: unknown): StockPolicy {
  const rule = typeof value === "object" && value !== null ? (value as { semEstoque?: unknown }).semEstoque : undefined;
  return rule === "autorizar" || rule === "bloquear" ? rule : "avisar";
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
    return -(parsed.lines ?? []).filter((line) => line.productId === productId && !line.cancelled).reduce((sum, line) => sum + milliOf(line.quantity), 0);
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
  const found = await stockMilliWithEvents(db, productId);
  if (found === null) return null;
  return found.events.reduce((sum, event) => sum + movedMilli(event.type, event.payload, productId), found.stored);
}

/**
 * Whether `quantity` more of the product may be sold: the balance less the
 * sale's own lines of the product and the quantity must stay at 0 or more.
 */
export async function checkStock(db: LocalDb, policy: StockPolicy, sale: Sale, productId: string, quantity: number): Promise<StockCheck> {
  const balance = await stockBalance(db, productId);
  if (balance === null) return { ok: true };
  const inSale = (sale.lines ?? []).filter((line) => line.productId === productId && !line.cancelled).reduce((sum, line) => sum + toMilli(line.quantity), 0);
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
export type StockAction = { kind: "add"; semEstoque?: SemEstoque; message?: string } | { kind: "refuse"; message: string } | { kind: "authorize" };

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
