// What a returned line is worth and which sales cannot come back here.
import { divideRounded, toMilli } from "../money";
import { discountValueCents, lineNetCents, subtotalCents } from "../sale/totals";
import { isMeasuredUnit } from "../../records/quantity";
import type { Sale, SaleLine } from "../../records/sale";
import type { SaleReturnItem } from "./types";

export const RETURN_REFUSED_CREDIT = "Venda no fiado ou no crediário: a troca é feita no painel";

/** The refusal text for a sale that cannot come back at the register, or null. */
export function returnRefusal(sale: Sale): string | null {
  const credit = (sale.payments ?? []).some((p) => p.method === "fiado" || p.method === "crediario");
  return credit ? RETURN_REFUSED_CREDIT : null;
}

/** The line's net value times the share the sale discount leaves, for `milli` thousandths of a unit. */
function valueOfMilli(sale: Sale, line: SaleLine, milli: number): number {
  const lineMilli = toMilli(line.quantity);
  if (milli <= 0 || lineMilli <= 0) return 0;
  const net = BigInt(lineNetCents(line));
  const subtotal = subtotalCents(sale);
  const kept = BigInt(subtotal - discountValueCents(sale.discount, subtotal));
  const numerator = subtotal === 0 ? net * BigInt(milli) : net * kept * BigInt(milli);
  const denominator = subtotal === 0 ? BigInt(lineMilli) : BigInt(subtotal) * BigInt(lineMilli);
  return divideRounded(numerator, denominator);
}

/**
 * The refund for `quantity` of the line (the service fee is never refunded):
 * its net value less its share of the sale discount, in proportion to the
 * quantity, halves up. With `alreadyReturned` (what earlier returns took of
 * the line), the refund is what the line is worth up to the new total less
 * what it was worth before, so partial returns of one line never add up to
 * more than the line was paid. 0 for a cancelled line or a quantity of 0 or less.
 */
export function returnLineValue(sale: Sale, line: SaleLine, quantity: number, alreadyReturned = 0): number {
  if (line.cancelled || !(quantity > 0)) return 0;
  const sold = toMilli(line.quantity);
  const before = Math.min(sold, Math.max(0, toMilli(alreadyReturned)));
  const after = Math.min(sold, before + toMilli(quantity));
  return valueOfMilli(sale, line, after) - valueOfMilli(sale, line, before);
}

/** How many items come back, as the customer counts them: each unit of a counted product, each weighed or measured line once. */
export function returnedItemCount(items: readonly SaleReturnItem[]): number {
  return items.reduce((count, item) => count + (isMeasuredUnit(item.unit) ? 1 : item.quantity), 0);
}
