// Finding the sale a customer brings back: by the number on the receipt (or its
// QR), in this register's books first and then through the cloud.
import { findFinalizedSalesByPrefix } from "../../data/saleRecords";
import { readReturnsOfSale } from "../../data/returnStore";
import type { LocalDb } from "../../data/localDb";
import { ReturnNotPairedError } from "../../sync/apiError";
import type { RemoteSale } from "../../records/cloudRecords";
import type { Sale } from "../../records/sale";
import { ReturnError, type ReturnQuantities, type ReturnableSale } from "./types";

/** The cloud's exchange lookup (`findRemoteSales` bound to its context). */
export type RemoteSalesLookup = (venda: string) => Promise<readonly RemoteSale<unknown>[]>;

export const returnLookupTexts = {
  numeroInvalido: 'Digite o número da venda que está no cupom: ao menos 8 letras e números, como em "Venda 0199a3b4-c5d6"',
  naoEncontradaAqui: "Venda não encontrada neste caixa",
  semInternet: "Venda não encontrada neste caixa e sem internet para procurar nas outras: tente de novo quando a conexão voltar",
  naoEncontradaNoServidor: "Venda não encontrada neste caixa nem no servidor",
} as const;

const SALE_NUMBER = /^[0-9a-f]{8}[0-9a-f-]{0,28}$/;

/**
 * The typed number as the lookups take it: trimmed, lower case, and without a
 * leading "venda" and whatever follows it up to the first hexadecimal digit.
 * Null when what is left is not 8 hexadecimal digits followed by at most 28
 * hexadecimal digits or hyphens.
 */
export function normalizeSaleNumber(typed: string): string | null {
  let text = typed.trim().toLowerCase();
  if (text.startsWith("venda")) text = text.slice(5).replace(/^[^0-9a-f]*/, "");
  return SALE_NUMBER.test(text) ? text : null;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A sale from the cloud that the register can work with: an id and a list of lines. */
/**
 * A sale from the cloud that the register can work with: a finalised sale
 * (no other status), an id that begins with the number asked for, a list of lines.
 */
function usableRemoteSale(value: unknown, number: string): value is Sale {
  return (
    isObject(value) &&
    typeof value.id === "string" &&
    value.id.toLowerCase().startsWith(number) &&
    Array.isArray(value.lines) &&
    (value.status === undefined || value.status === "finalizada")
  );
}

function quantitiesOf(value: unknown): ReturnQuantities | null {
  if (!isObject(value) || typeof value.id !== "string" || !Array.isArray(value.items)) return null;
  const items = value.items
    .filter((item): item is { lineId: string; quantity: number } => {
      if (!isObject(item)) return false;
      return typeof item.lineId === "string" && typeof item.quantity === "number" && Number.isFinite(item.quantity);
    })
    .map((item) => ({ lineId: item.lineId, quantity: item.quantity }));
  return { id: value.id, items };
}

/** The returns of a sale, each once by id (a later list replaces an earlier entry), summed per line. */
export function mergeReturns(...lists: readonly (readonly ReturnQuantities[])[]): {
  returns: ReturnQuantities[];
  devolvido: Record<string, number>;
} {
  const byId = new Map<string, ReturnQuantities>();
  for (const list of lists) for (const ret of list) byId.set(ret.id, ret);
  const devolvido: Record<string, number> = {};
  for (const ret of byId.values()) {
    for (const item of ret.items) devolvido[item.lineId] = (devolvido[item.lineId] ?? 0) + item.quantity;
  }
  return { returns: [...byId.values()], devolvido };
}

/** The returns recorded on this register for one sale, as quantities. */
export async function localReturnQuantities(db: LocalDb, saleId: string): Promise<ReturnQuantities[]> {
  const payloads = await readReturnsOfSale<unknown>(db, saleId);
  return payloads.map(quantitiesOf).filter((q): q is ReturnQuantities => q !== null);
}

/**
 * The finalised sales whose id begins with the typed number, this register's
 * first, then the cloud's that are not here, each with what earlier returns
 * took of it; newest first. Fails with ReturnError (the text for the operator).
 */
export async function findSalesForReturn(db: LocalDb, typed: string, remoteLookup?: RemoteSalesLookup): Promise<ReturnableSale[]> {
  const number = normalizeSaleNumber(typed);
  if (number === null) throw new ReturnError(returnLookupTexts.numeroInvalido);
  const local = await findFinalizedSalesByPrefix<Sale>(db, number);
  let remote: readonly RemoteSale<unknown>[] = [];
  if (remoteLookup) {
    try {
      remote = await remoteLookup(number);
    } catch (error) {
      if (local.length === 0) {
        throw new ReturnError(error instanceof ReturnNotPairedError ? returnLookupTexts.naoEncontradaAqui : returnLookupTexts.semInternet);
      }
    }
  }
  const localIds = new Set(local.map((sale) => sale.id));
  const remoteReturns = new Map<string, ReturnQuantities[]>();
  const candidates: { sale: Sale; remota: boolean }[] = local.map((sale) => ({ sale, remota: false }));
  for (const entry of Array.isArray(remote) ? remote : []) {
    if (!isObject(entry) || !usableRemoteSale(entry.sale, number)) continue;
    const sale = entry.sale;
    const returns = (Array.isArray(entry.returns) ? entry.returns : []).map(quantitiesOf).filter((q): q is ReturnQuantities => q !== null);
    remoteReturns.set(sale.id, [...(remoteReturns.get(sale.id) ?? []), ...returns]);
    if (localIds.has(sale.id) || candidates.some((c) => c.sale.id === sale.id)) continue;
    candidates.push({ sale, remota: true });
  }
  if (candidates.length === 0) {
    throw new ReturnError(remoteLookup ? returnLookupTexts.naoEncontradaNoServidor : returnLookupTexts.naoEncontradaAqui);
  }
  const found: ReturnableSale[] = [];
  for (const { sale, remota } of candidates) {
    const merged = mergeReturns(remoteReturns.get(sale.id) ?? [], await localReturnQuantities(db, sale.id));
    found.push({ sale, remota, devolvido: merged.devolvido, returns: merged.returns });
  }
  const completed = (r: ReturnableSale) => (typeof r.sale.completedAt === "number" ? r.sale.completedAt : 0);
  return found.sort((a, b) => completed(b) - completed(a));
}
