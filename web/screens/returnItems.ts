// What of a finalised sale may come back in a return and what the chosen items are
// worth, and how the returns dialog writes dates and quantities.
import { toMilli } from "../domain/money";
import { returnLineValue, type ReturnableSale, type SaleReturnItem } from "../domain/returns";
import { isMeasuredUnit } from "../records/quantity";
import type { SaleLine } from "../records/sale";

const DATE = new Intl.DateTimeFormat("pt-BR", { day: "2-digit", month: "2-digit", year: "numeric" });
const TIME = new Intl.DateTimeFormat("pt-BR", { hour: "2-digit", minute: "2-digit" });
const QUANTITY = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 3, useGrouping: false });

/** A pt-BR date and time: 17/12/2026 08:30. */
export function formatDateTime(at: number | undefined): string {
  if (typeof at !== "number") return "";
  const date = new Date(at);
  return `${DATE.format(date)} ${TIME.format(date)}`;
}

export const formatAmount = (quantity: number) => QUANTITY.format(quantity);

/** The sale's lines that were not cancelled: the ones that may come back. */
export const activeLines = (r: ReturnableSale): SaleLine[] => r.sale.lines.filter((line) => !line.cancelled);

/** What of the line may still come back, in thousandths kept exact. */
export function remainingOf(r: ReturnableSale, line: SaleLine): number {
  return Math.max(0, toMilli(line.quantity) - toMilli(r.devolvido[line.lineId] ?? 0)) / 1000;
}

/** The items chosen, valued after what earlier returns took of each line. */
export function chosenItems(r: ReturnableSale, chosen: Readonly<Record<string, number>>): SaleReturnItem[] {
  const items: SaleReturnItem[] = [];
  for (const line of activeLines(r)) {
    const quantity = chosen[line.lineId] ?? 0;
    if (!(quantity > 0)) continue;
    const already = r.devolvido[line.lineId] ?? 0;
    const item: SaleReturnItem = {
      lineId: line.lineId,
      productId: line.productId,
      name: line.name,
      unit: line.unit,
      quantity,
      valueCents: returnLineValue(r.sale, line, quantity, already),
    };
    if (line.serials && line.serials.length > 0) {
      // Serials leave in sale order: the ones earlier returns took come first.
      const start = Math.min(line.serials.length, Math.max(0, Math.round(already)));
      items.push({ ...item, serials: line.serials.slice(start, start + Math.round(quantity)) });
    } else {
      items.push(item);
    }
  }
  return items;
}

/**
 * The quantity of a line chosen after + (direction 1) or − (-1): a unit more or less
 * up to what may still come back, or a weighed line's whole remainder or nothing.
 */
export function nextChosenQuantity(r: ReturnableSale, line: SaleLine, current: number, direction: 1 | -1): number {
  const left = remainingOf(r, line);
  if (isMeasuredUnit(line.unit)) return direction === 1 ? left : 0;
  return direction === 1 ? Math.min(left, current + 1) : Math.max(0, current - 1);
}
