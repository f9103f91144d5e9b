import type { Operator } from "../../records/operators";
import { operatorPermissions } from "../permissions";
import { discountPercent, subtotalCents } from "./totals";
import type { Discount, Sale, SaleLine } from "../../records/sale";

const LIMIT_TOLERANCE = 0.000000001;

/** Where a discount applies: the whole sale or one line. */
export type DiscountTarget = { readonly kind: "venda" } | { readonly kind: "item"; readonly lineId: string };

/**
 * The largest discount, in per cent, the operator may give without
 * authorisation: 100 with venda.autorizar, the store's limit with
 * venda.desconto, else 0.
 */
export function operatorDiscountLimit(session: { readonly descontoMaxOperador: number }, operator: Operator): number {
  const permissions: readonly string[] = operatorPermissions(operator);
  if (permissions.includes("venda.autorizar")) return 100;
  if (permissions.includes("venda.desconto")) return session.descontoMaxOperador;
  return 0;
}

/**
 * The percentage compared with the operator's limit. A percentage discount
 * counts as what the operator typed: half a centavo of rounding on a small
 * base must not push "5%" over a 5 % limit.
 */
export function discountPercentForLimit(discount: Discount, base: number): number {
  return discount.kind === "pct" ? discount.value : discountPercent(discount, base);
}

export function isWithinDiscountLimit(discount: Discount, base: number, limit: number): boolean {
  return discountPercentForLimit(discount, base) <= limit + LIMIT_TOLERANCE;
}

// Discounts set by a customer benefit answer to the benefit's own rules, not to an operator's limit.
const BENEFIT_GIVERS: ReadonlySet<string> = new Set(["fidelidade", "indicacao"]);

function grewBeyondLimit(discount: Discount, baseBefore: number | null, baseAfter: number, limit: number): boolean {
  if (discount.by !== undefined && BENEFIT_GIVERS.has(discount.by)) return false;
  const after = discountPercentForLimit(discount, baseAfter);
  if (after <= limit + LIMIT_TOLERANCE) return false;
  if (baseBefore === null) return true;
  return after > discountPercentForLimit(discount, baseBefore) + LIMIT_TOLERANCE;
}

/**
 * The discounts that a change of the sale (a new quantity, a cancelled line)
 * pushed beyond the operator's limit: a "valor" discount grows in per cent
 * when its base shrinks. A discount counts when, after the change, it is above
 * the limit and above what it was before, so an already authorised discount is
 * caught only when it grew. Lines absent from `before` count as new.
 */
export function discountsOverLimit(before: Sale, after: Sale, limit: number): DiscountTarget[] {
  const previous = new Map<string, SaleLine>((before.lines ?? []).map((l) => [l.lineId, l]));
  const targets: DiscountTarget[] = [];
  for (const line of after.lines ?? []) {
    if (line.cancelled || !line.discount) continue;
    const old = previous.get(line.lineId);
    // Measured against the line's total, the base the discount dialog shows and checks.
    const baseBefore = old && !old.cancelled && old.discount ? old.totalCents : null;
    if (grewBeyondLimit(line.discount, baseBefore, line.totalCents, limit)) {
      targets.push({ kind: "item", lineId: line.lineId });
    }
  }
  if (after.discount) {
    const baseBefore = before.discount ? subtotalCents(before) : null;
    if (grewBeyondLimit(after.discount, baseBefore, subtotalCents(after), limit)) targets.push({ kind: "venda" });
  }
  return targets;
}

function changeDiscounts(sale: Sale, targets: readonly DiscountTarget[], change: (discount: Discount) => Discount | null): Sale {
  if (targets.length === 0) return sale;
  const lineIds = new Set(targets.flatMap((t) => (t.kind === "item" ? [t.lineId] : [])));
  const lines = (sale.lines ?? []).map((l) => (lineIds.has(l.lineId) && l.discount ? { ...l, discount: change(l.discount) } : l));
  const saleTargeted = targets.some((t) => t.kind === "venda");
  const discount = saleTargeted && sale.discount ? change(sale.discount) : sale.discount;
  return { ...sale, lines, discount };
}

/** The discounts of `targets` taken off the sale. */
export function removeDiscounts(sale: Sale, targets: readonly DiscountTarget[]): Sale {
  return changeDiscounts(sale, targets, () => null);
}

/** The discounts of `targets` authorised again by `authorizerId`. */
export function reauthorizeDiscounts(sale: Sale, targets: readonly DiscountTarget[], authorizerId: string): Sale {
  return changeDiscounts(sale, targets, (d) => ({ ...d, authorizedBy: authorizerId }));
}

/** Shown when the discounts a new quantity pushed past the limit were taken off. */
export const discountRemovedMessage = "Desconto tirado: com a nova quantidade passava do seu limite";

/** Shown when an authoriser allowed the discounts a new quantity pushed past the limit. */
export function discountReauthorizedMessage(authorizerName: string): string {
  return `Quantidade alterada; desconto autorizado por ${authorizerName}`;
}
