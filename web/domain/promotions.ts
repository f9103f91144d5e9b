import { multiplyByDecimal, toMilli } from "./money";
import { MANUAL_PRODUCT_ID, type LinePromo, type Sale, type SaleLine } from "../records/sale";

/** A store promotion as the catalogue pull stored it in kv `promotions`; used as it is. */
export interface Promotion {
  readonly id: string;
  readonly name: string;
  readonly productId: string;
  /** "quantidade" for a price by quantity; any other value is buy X pay Y. */
  readonly type: string;
  readonly promoPriceCents?: number;
  readonly minQty?: number;
  readonly buyQty?: number;
  readonly payQty?: number;
  /** Local dates YYYY-MM-DD, inclusive. */
  readonly startsOn?: string | null;
  readonly endsOn?: string | null;
  /** 0 = Sunday .. 6 = Saturday; empty means every day. */
  readonly weekdays?: readonly number[] | null;
  /** Local times HH:MM; the window applies only when both are set. */
  readonly timeStart?: string | null;
  readonly timeEnd?: string | null;
}

const QUANTITY_TOLERANCE = 0.000000001;

function pad2(n: number): string {
  return String(n).padStart(2, "0");
}

function localDate(now: Date): string {
  return `${now.getFullYear()}-${pad2(now.getMonth() + 1)}-${pad2(now.getDate())}`;
}

function minutesOf(time: string): number {
  const [hours, minutes] = time.split(":");
  return (Number(hours) || 0) * 60 + (Number(minutes) || 0);
}

/** Whether the rule's dates, weekdays and daily window hold at the local time `now`. */
export function isPromotionActive(rule: Promotion, now: Date): boolean {
  const today = localDate(now);
  if (rule.startsOn && today < rule.startsOn) return false;
  if (rule.endsOn && today > rule.endsOn) return false;
  if (rule.weekdays && rule.weekdays.length > 0 && !rule.weekdays.includes(now.getDay())) return false;
  if (rule.timeStart && rule.timeEnd) {
    const m = now.getHours() * 60 + now.getMinutes();
    const s = minutesOf(rule.timeStart);
    const e = minutesOf(rule.timeEnd);
    if (s <= e) return s <= m && m < e;
    return m >= s || m < e;
  }
  return true;
}

/** Cancelled lines, scale-label lines and manual items never take a promotion. */
export function isPromotionEligible(line: SaleLine): boolean {
  return !line.cancelled && !line.fromScaleLabel && line.productId !== MANUAL_PRODUCT_ID;
}

function isWholeNonNegative(value: number): boolean {
  return Number.isSafeInteger(value) && value >= 0;
}

function totalQuantity(lines: readonly SaleLine[]): number {
  return lines.reduce((sum, l) => sum + toMilli(l.quantity), 0) / 1000;
}

/**
 * A price by quantity gives nothing unless its promotional price is a whole
 * number of centavos, 0 or more: a rule sent without one would otherwise sell
 * the goods for nothing.
 */
function priceByQuantity(rule: Promotion, lines: readonly SaleLine[]): number[] {
  const minQty = Number(rule.minQty ?? 0);
  const promoPrice = rule.promoPriceCents;
  if (!minQty || typeof promoPrice !== "number" || !isWholeNonNegative(promoPrice) || totalQuantity(lines) + QUANTITY_TOLERANCE < minQty) {
    return lines.map(() => 0);
  }
  return lines.map((l) => (l.unitPriceCents > promoPrice ? Math.max(0, Math.min(l.totalCents, l.totalCents - multiplyByDecimal(promoPrice, l.quantity))) : 0));
}

function buyXPayY(rule: Promotion, lines: readonly SaleLine[]): number[] {
  const x = Number(rule.buyQty ?? 0);
  const y = Number(rule.payQty ?? 0);
  const discounts = lines.map(() => 0);
  const applies = Number.isInteger(x) && Number.isInteger(y) && x >= 2 && y >= 1 && y < x && lines.every((l) => l.unit === "UN");
  if (!applies) return discounts;
  let free = Math.floor(totalQuantity(lines) / x) * (x - y);
  for (let i = lines.length - 1; i >= 0 && free > 0; i--) {
    const line = lines[i];
    const units = Math.min(free, Math.floor(line.quantity));
    discounts[i] = Math.min(line.totalCents, units * line.unitPriceCents);
    free -= units;
  }
  return discounts;
}

/**
 * The rule's discount on each eligible line of its product, in the order of
 * those lines (the lines of other products and ineligible lines are left out).
 */
export function promotionLineDiscounts(rule: Promotion, lines: readonly SaleLine[]): number[] {
  const own = lines.filter((l) => l.productId === rule.productId && isPromotionEligible(l));
  return rule.type === "quantidade" ? priceByQuantity(rule, own) : buyXPayY(rule, own);
}

function samePromo(a: LinePromo | null | undefined, b: LinePromo | null): boolean {
  if (!a || !b) return !a && !b;
  return a.ruleId === b.ruleId && a.discountCents === b.discountCents;
}

function groupEligibleByProduct(lines: readonly SaleLine[]): Map<string, SaleLine[]> {
  const groups = new Map<string, SaleLine[]>();
  for (const line of lines) {
    if (!isPromotionEligible(line)) continue;
    const group = groups.get(line.productId);
    if (group) group.push(line);
    else groups.set(line.productId, [line]);
  }
  return groups;
}

function rulesByProduct(rules: readonly Promotion[], now: Date): Map<string, Promotion[]> {
  const byProduct = new Map<string, Promotion[]>();
  for (const rule of rules) {
    if (!isPromotionActive(rule, now)) continue;
    const list = byProduct.get(rule.productId);
    if (list) list.push(rule);
    else byProduct.set(rule.productId, [rule]);
  }
  return byProduct;
}

/** For each line that gets a promotion, its `LinePromo`; every other line gets none. */
function bestPromos(lines: readonly SaleLine[], rules: readonly Promotion[], now: Date): Map<string, LinePromo> {
  const promos = new Map<string, LinePromo>();
  const activeRules = rulesByProduct(rules, now);
  for (const [productId, group] of groupEligibleByProduct(lines)) {
    let best: { rule: Promotion; discounts: number[]; sum: number } | null = null;
    for (const rule of activeRules.get(productId) ?? []) {
      const discounts = promotionLineDiscounts(rule, group);
      const sum = discounts.reduce((a, b) => a + b, 0);
      if (sum > (best?.sum ?? 0)) best = { rule, discounts, sum };
    }
    if (!best) continue;
    group.forEach((line, i) => {
      const discountCents = best.discounts[i];
      if (discountCents > 0) promos.set(line.lineId, { ruleId: best.rule.id, name: best.rule.name, discountCents });
    });
  }
  return promos;
}

/**
 * The sale with each line's promotion decided for the local time `now`. When
 * no line's promotion changed the very same sale object is returned; else a
 * new sale in which only the changed lines are new objects.
 */
export function applyPromotions(sale: Sale, rules: readonly Promotion[], now: Date): Sale {
  const lines = sale.lines ?? [];
  const promos = bestPromos(lines, rules, now);
  let changed = false;
  const next = lines.map((line) => {
    const promo = promos.get(line.lineId) ?? null;
    if (samePromo(line.promo, promo)) return line;
    changed = true;
    return { ...line, promo };
  });
  return changed ? { ...sale, lines: next } : sale;
}
