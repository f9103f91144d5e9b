import { SaleError } from "./error";
import { validateDiscount, storedDiscount } from "./discount";
import { isMeasuredUnit, isValidQuantity } from "../../records/quantity";
import { isSellablePrice, MAX_SALE_CENTS } from "../../records/saleLimits";
import { activeLines, lineAfterPromoCents, lineTotalFor, subtotalCents } from "./totals";
import { MANUAL_PRODUCT_ID, type Discount, type ItemInput, type Sale, type SaleCancellation, type SaleLine } from "../../records/sale";

/** An empty sale with the id the caller made for it. */
export function newSale(id: string): Sale {
  return { id, lines: [], selected: null };
}

function findLine(sale: Sale, lineId: string): SaleLine {
  const line = (sale.lines ?? []).find((l) => l.lineId === lineId);
  if (!line) throw new SaleError("linha-inexistente");
  return line;
}

function findChangeableLine(sale: Sale, lineId: string): SaleLine {
  const line = findLine(sale, lineId);
  if (line.cancelled) throw new SaleError("item-cancelado");
  return line;
}

function replaceLine(sale: Sale, changed: SaleLine, selected = sale.selected): Sale {
  return {
    ...sale,
    lines: (sale.lines ?? []).map((l) => (l.lineId === changed.lineId ? changed : l)),
    selected,
  };
}

const hasSerials = (line: SaleLine): boolean => (line.serials ?? []).length > 0;

/**
 * The line an item merges into. A line with serials takes only items with a
 * serial, and a line without serials only items without: its quantity must
 * stay the number of its serials.
 */
function mergeTarget(sale: Sale, item: ItemInput): SaleLine | undefined {
  if (item.scaleTotalCents != null || isMeasuredUnit(item.unit) || item.productId === MANUAL_PRODUCT_ID) {
    return undefined;
  }
  const withSerial = item.serial != null;
  return (sale.lines ?? []).find(
    (l) =>
      l.productId === item.productId &&
      l.unitPriceCents === item.unitPriceCents &&
      l.unit === item.unit &&
      !l.cancelled &&
      !l.fromScaleLabel &&
      !l.discount &&
      hasSerials(l) === withSerial,
  );
}

/** The refusal of a change that would take a line or the sale past `MAX_SALE_CENTS`. */
export const SALE_LIMIT_CODE = "venda-acima-do-limite";

/** round(unit price x quantity), refused when it would pass the limit of a sale. */
function lineTotalWithinLimit(unitPriceCents: number, quantity: number): number {
  if (!(unitPriceCents * quantity <= MAX_SALE_CENTS)) throw new SaleError(SALE_LIMIT_CODE);
  return lineTotalFor(unitPriceCents, quantity);
}

/** The sale, when its active lines together stay within the limit of a sale. */
function withinSaleLimit(sale: Sale): Sale {
  const gross = activeLines(sale).reduce((sum, line) => sum + line.totalCents, 0);
  if (!(gross <= MAX_SALE_CENTS)) throw new SaleError(SALE_LIMIT_CODE);
  return sale;
}

/**
 * Adds an item, merging it into an equal line when the merge rule allows, else
 * as a new line of id `lineId`; selects its line. A unit price or scale-label
 * value that is not a whole number of centavos from 0 to R$ 10 million is
 * refused (preco-invalido); a line or a sale that would pass R$ 100 million is
 * refused (venda-acima-do-limite).
 */
export function addItem(sale: Sale, item: ItemInput, lineId: string): Sale {
  if (!isValidQuantity(item.unit, item.quantity)) throw new SaleError("quantidade-invalida");
  if (!isSellablePrice(item.unitPriceCents)) throw new SaleError("preco-invalido");
  if (item.scaleTotalCents != null && !isSellablePrice(item.scaleTotalCents)) throw new SaleError("preco-invalido");
  if (item.serial != null) {
    if (item.quantity !== 1) throw new SaleError("quantidade-invalida");
    const taken = (sale.lines ?? []).some((l) => !l.cancelled && (l.serials ?? []).includes(item.serial!));
    if (taken) throw new SaleError("serie-repetida");
  }

  const target = mergeTarget(sale, item);
  if (target) {
    const quantity = target.quantity + item.quantity;
    const merged: SaleLine = {
      ...target,
      quantity,
      totalCents: lineTotalWithinLimit(target.unitPriceCents, quantity),
      ...(item.serial != null ? { serials: [...(target.serials ?? []), item.serial] } : {}),
      ...(item.semEstoque ? { semEstoque: item.semEstoque } : {}),
    };
    return withinSaleLimit(replaceLine(sale, merged, merged.lineId));
  }

  const fromScaleLabel = item.scaleTotalCents != null;
  const line: SaleLine = {
    lineId,
    productId: item.productId,
    name: item.name,
    unit: item.unit,
    unitPriceCents: item.unitPriceCents,
    quantity: item.quantity,
    totalCents: fromScaleLabel ? item.scaleTotalCents! : lineTotalWithinLimit(item.unitPriceCents, item.quantity),
    fromScaleLabel,
    ...(item.serial != null ? { serials: [item.serial] } : {}),
    ...(item.semEstoque ? { semEstoque: item.semEstoque } : {}),
  };
  return withinSaleLimit({ ...sale, lines: [...(sale.lines ?? []), line], selected: line.lineId });
}

/** Changes a line's quantity; its promotion and discount stay as they are. */
export function setLineQuantity(sale: Sale, lineId: string, quantity: number): Sale {
  const line = findChangeableLine(sale, lineId);
  if (line.fromScaleLabel) throw new SaleError("item-de-balanca");
  if (!isValidQuantity(line.unit, quantity)) throw new SaleError("quantidade-invalida");
  const serials = line.serials && line.serials.length > 0 ? line.serials : null;
  if (serials && quantity > serials.length) throw new SaleError("quantidade-por-serie");
  const changed: SaleLine = {
    ...line,
    quantity,
    totalCents: lineTotalWithinLimit(line.unitPriceCents, quantity),
    ...(serials ? { serials: serials.slice(0, quantity) } : {}),
  };
  return withinSaleLimit(replaceLine(sale, changed));
}

/** Moves the selection up (-1) or down (+1); with nothing selected both select the last line. */
export function moveSelection(sale: Sale, delta: number): Sale {
  const lines = sale.lines ?? [];
  if (lines.length === 0) return sale;
  const found = lines.findIndex((l) => l.lineId === sale.selected);
  const from = found < 0 ? lines.length : found;
  const to = Math.min(lines.length - 1, Math.max(0, from + delta));
  return { ...sale, selected: lines[to].lineId };
}

export function setLineDiscount(sale: Sale, lineId: string, discount: Discount): Sale {
  const line = findChangeableLine(sale, lineId);
  validateDiscount(discount, lineAfterPromoCents(line));
  return replaceLine(sale, { ...line, discount: storedDiscount(discount) });
}

/**
 * Gives (or, with value 0, takes off) the manual discount on the whole sale. It
 * takes the place of the sale's referral benefit or loyalty redemption, whose
 * discount it replaces: a sale never carries both.
 */
export function setSaleDiscount(sale: Sale, discount: Discount): Sale {
  validateDiscount(discount, subtotalCents(sale));
  const next: Sale = { ...sale, discount: storedDiscount(discount) };
  if (sale.beneficio == null && sale.fidelidade?.resgate == null) return next;
  return { ...next, beneficio: null, fidelidade: null };
}

/** Marks a line cancelled; the selection stays where it was. */
export function cancelLine(sale: Sale, lineId: string, cancellation: SaleCancellation): Sale {
  const line = findChangeableLine(sale, lineId);
  return replaceLine(sale, { ...line, cancelled: cancellation });
}
