// Whether a stored sale can be shown and worked on: a sale saved by an older
// program, or built from a price the register no longer accepts, may hold values
// its totals cannot be computed from.
import { isCentsWithin, MAX_SALE_CENTS } from "../../records/saleLimits";
import { amountDueCents, lineNetCents, saleTotalCents, totalDiscountCents } from "./totals";
import type { Sale } from "../../records/sale";

function isLineDrawable(line: unknown): boolean {
  if (typeof line !== "object" || line === null) return false;
  const l = line as Record<string, unknown>;
  return (
    typeof l.lineId === "string" &&
    typeof l.name === "string" &&
    typeof l.unit === "string" &&
    typeof l.quantity === "number" &&
    Number.isFinite(l.quantity) &&
    l.quantity > 0 &&
    isCentsWithin(l.unitPriceCents, MAX_SALE_CENTS) &&
    isCentsWithin(l.totalCents, MAX_SALE_CENTS)
  );
}

/**
 * True when every line has its fields with values in range and every total the
 * screens draw (each line's net, the discounts, the total, the amount due, the
 * payments) is a whole number of centavos within the limit of a sale.
 */
export function isDrawableSale(sale: Sale): boolean {
  if (!sale.lines.every(isLineDrawable)) return false;
  if (!(sale.payments ?? []).every((p) => typeof p === "object" && p !== null && isCentsWithin(p.amountCents, MAX_SALE_CENTS))) {
    return false;
  }
  try {
    const amounts = [...sale.lines.map(lineNetCents), totalDiscountCents(sale), saleTotalCents(sale), amountDueCents(sale)];
    return amounts.every((amount) => isCentsWithin(amount, 2 * MAX_SALE_CENTS));
  } catch {
    // A discount or fee that cannot be computed from the stored values.
    return false;
  }
}
