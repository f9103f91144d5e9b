import { toScaledInteger } from "../money";
import { SaleError } from "./error";
import type { Discount } from "../../records/sale";

function hasAtMostTwoDecimals(value: number): boolean {
  return toScaledInteger(value, 2, "down") === toScaledInteger(value, 2, "up");
}

/**
 * Raises "desconto-invalido" unless the base is above 0 and the discount is a
 * percentage 0-100 with at most two decimals, or whole centavos 0 to the base.
 */
export function validateDiscount(discount: Discount, base: number): void {
  const { kind, value } = discount;
  const valid =
    base > 0 &&
    typeof value === "number" &&
    Number.isFinite(value) &&
    ((kind === "pct" && value >= 0 && value <= 100 && hasAtMostTwoDecimals(value)) ||
      (kind === "valor" && Number.isInteger(value) && value >= 0 && value <= base));
  if (!valid) throw new SaleError("desconto-invalido");
}

/** A discount of value 0 is never stored: it clears the discount. */
export function storedDiscount(discount: Discount): Discount | null {
  return discount.value === 0 ? null : discount;
}
