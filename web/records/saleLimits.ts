// What a shop can sell: the bounds of prices, pack quantities and sale amounts.
// Far above any real sale, and far enough below 2^53 centavos that every total,
// fee, interest and share computed from them stays a whole number.

/** A unit price: at most R$ 10.000.000,00. */
export const MAX_UNIT_PRICE_CENTS = 1_000_000_000;

/** Units in the package a barcode stands for. */
export const MAX_PACK_QUANTITY = 9_999;

/** A product's net content (in its content unit). */
export const MAX_NET_CONTENT = 100_000;

/** A sale's lines together, and any one of them: at most R$ 100.000.000,00. */
export const MAX_SALE_CENTS = 10_000_000_000;

/** A whole number of centavos from 0 to `max`. */
export function isCentsWithin(value: unknown, max: number): value is number {
  return typeof value === "number" && Number.isSafeInteger(value) && value >= 0 && value <= max;
}

/** A unit price the register sells at: whole centavos, 0 up to `MAX_UNIT_PRICE_CENTS`. */
export function isSellablePrice(value: unknown): value is number {
  return isCentsWithin(value, MAX_UNIT_PRICE_CENTS);
}

/** A barcode's pack quantity: a whole number from 1 to `MAX_PACK_QUANTITY`. */
export function isPackQuantity(value: unknown): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= 1 && value <= MAX_PACK_QUANTITY;
}

/** A net content: a number above 0 and at most `MAX_NET_CONTENT`. */
export function isNetContent(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 && value <= MAX_NET_CONTENT;
}
