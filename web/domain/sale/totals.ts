import { multiplyByDecimal, percentOf } from "../money";
import type { Discount, Sale, SaleLine } from "../../records/sale";

// Every amount is integer centavos; rounding is half up through the money module.

/** round(unitPriceCents x quantity), the total of a line that does not come from a scale label. */
export function lineTotalFor(unitPriceCents: number, quantity: number): number {
  return multiplyByDecimal(unitPriceCents, quantity);
}

export function activeLines(sale: Sale): SaleLine[] {
  return (sale.lines ?? []).filter((line) => !line.cancelled);
}

/** What a discount takes off `base`: 0 without a discount or a base; never more than the base. */
export function discountValueCents(discount: Discount | null | undefined, base: number): number {
  if (!discount || base <= 0) return 0;
  if (discount.kind === "pct") return percentOf(base, discount.value);
  return Math.min(discount.value, base);
}

/** The share of `base` the discount takes, in per cent (0 when there is no base). */
export function discountPercent(discount: Discount | null | undefined, base: number): number {
  if (base <= 0) return 0;
  return (discountValueCents(discount, base) / base) * 100;
}

export function linePromoCents(line: SaleLine): number {
  if (line.cancelled) return 0;
  return Math.min(line.promo?.discountCents ?? 0, line.totalCents);
}

/** The line's total after its promotion: the base of its line discount. */
export function lineAfterPromoCents(line: SaleLine): number {
  return line.totalCents - linePromoCents(line);
}

export function lineNetCents(line: SaleLine): number {
  if (line.cancelled) return 0;
  const base = lineAfterPromoCents(line);
  return base - discountValueCents(line.discount, base);
}

export function lineDiscountCents(line: SaleLine): number {
  if (line.cancelled) return 0;
  return linePromoCents(line) + discountValueCents(line.discount, lineAfterPromoCents(line));
}

export function subtotalCents(sale: Sale): number {
  return (sale.lines ?? []).reduce((sum, line) => sum + lineNetCents(line), 0);
}

export function totalDiscountCents(sale: Sale): number {
  const lines = (sale.lines ?? []).reduce((sum, line) => sum + lineDiscountCents(line), 0);
  return lines + discountValueCents(sale.discount, subtotalCents(sale));
}

/** Subtotal less the sale discount, without the service fee. */
export function saleTotalCents(sale: Sale): number {
  const subtotal = subtotalCents(sale);
  return subtotal - discountValueCents(sale.discount, subtotal);
}

export function saleServiceFeeCents(sale: Sale): number {
  const pct = sale.serviceFee?.pct;
  if (!pct) return 0;
  return percentOf(saleTotalCents(sale), pct);
}

/** What the payments must cover. */
export function amountDueCents(sale: Sale): number {
  return saleTotalCents(sale) + saleServiceFeeCents(sale);
}
