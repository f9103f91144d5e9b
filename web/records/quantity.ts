// The quantity of a sale line: its largest value, and the units that take decimals.

const MEASURED_UNITS: ReadonlySet<string> = new Set(["KG", "G", "L", "ML", "M"]);

export const MAX_QUANTITY = 99_999;

/** KG, G, L, ML and M take quantities with decimals. */
export function isMeasuredUnit(unit: string): boolean {
  return MEASURED_UNITS.has(unit);
}

/** Greater than 0, at most 99,999; three decimals at most for a measured unit, whole otherwise. */
export function isValidQuantity(unit: string, quantity: number): boolean {
  if (typeof quantity !== "number" || !Number.isFinite(quantity)) return false;
  if (quantity <= 0 || quantity > MAX_QUANTITY) return false;
  if (isMeasuredUnit(unit)) return Math.round(quantity * 1000) / 1000 === quantity;
  return Number.isInteger(quantity);
}
