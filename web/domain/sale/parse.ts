import type { Discount } from "../../records/sale";

const PCT_INPUT = /^(\d{1,3})(?:[.,](\d{1,2}))?%$/;
const VALOR_INPUT = /^(\d+)(?:[.,](\d{1,2}))?$/;
const QUANTITY_PREFIX = /^\s*(\d+(?:[.,]\d{1,3})?)\s*\*\s*(\S*)\s*$/;
const QUANTITY_INPUT = /^\d+(?:\.\d{1,3})?$/;

export type DiscountInput = Pick<Discount, "kind" | "value">;

/** "10%" or "7,5%" give a percentage; "2,50", "2,5" or "2" give centavos. White space is ignored. */
export function parseDiscountInput(text: string): DiscountInput | null {
  const compact = text.replace(/\s+/g, "");
  const pct = PCT_INPUT.exec(compact);
  if (pct) return { kind: "pct", value: Number(`${pct[1]}.${pct[2] ?? "0"}`) };
  const valor = VALOR_INPUT.exec(compact);
  if (!valor) return null;
  const cents = Number(valor[1]) * 100 + Number((valor[2] ?? "").padEnd(2, "0"));
  return Number.isSafeInteger(cents) ? { kind: "valor", value: cents } : null;
}

/** The code field's "quantity * code" form; "3*" gives quantity 3 with an empty code. */
export function parseQuantityPrefix(text: string): { quantity: number; code: string } | null {
  const match = QUANTITY_PREFIX.exec(text);
  if (!match) return null;
  const quantity = Number(match[1].replace(",", "."));
  return quantity > 0 ? { quantity, code: match[2] } : null;
}

/** The quantity and weight prompts: "1,5" or "2"; null when not a number above 0. */
export function parseQuantityInput(text: string): number | null {
  const normalised = text.trim().replace(",", ".");
  if (!QUANTITY_INPUT.test(normalised)) return null;
  const quantity = Number(normalised);
  return quantity > 0 ? quantity : null;
}
