import { describe, expect, it } from "vitest";
import { applyPromotions, isPromotionActive, isPromotionEligible, promotionLineDiscounts, type Promotion } from "./promotions";
import { deepFreeze, makeLine, makeSale } from "./testing/saleBuilders";
import type { SaleLine } from "../records/sale";

const cancelled = { reason: "x", by: "op", authorizedBy: "op", at: 1 };
// Wednesday 2026-03-11, 12:00 local time.
const noon = new Date(2026, 2, 11, 12, 0);

const porQuantidade: Promotion = {
  id: "q1",
  name: "Leve 3 por 4,00",
  productId: "p1",
  type: "quantidade",
  minQty: 3,
  promoPriceCents: 400,
};
const leve3pague2: Promotion = { id: "b1", name: "Leve 3 pague 2", productId: "p1", type: "leve_pague", buyQty: 3, payQty: 2 };

function discountsOf(rule: Promotion, lines: SaleLine[]): number[] {
  return promotionLineDiscounts(rule, lines);
}

describe("promotionLineDiscounts", () => {
  it.each<[string, Promotion, Partial<SaleLine>[], number[]]>([
    ["minQty 3 reached by 1 + 2 units", porQuantidade, [{ quantity: 1 }, { quantity: 2 }], [100, 200]],
    ["minQty 3 not reached by 2 units", porQuantidade, [{ quantity: 1 }, { quantity: 1 }], [0, 0]],
    ["minQty absent", { ...porQuantidade, minQty: undefined }, [{ quantity: 5 }], [0]],
    ["minQty 0", { ...porQuantidade, minQty: 0 }, [{ quantity: 5 }], [0]],
    ["a line at or below the promotional price gets nothing but counts", porQuantidade, [{ quantity: 2 }, { quantity: 1, unitPriceCents: 400 }], [200, 0]],
    [
      "2.5 kg at 1,000 per kg with minQty 2 and price 800",
      { ...porQuantidade, minQty: 2, promoPriceCents: 800 },
      [{ unit: "KG", quantity: 2.5, unitPriceCents: 1000, totalCents: 2500 }],
      [500],
    ],
    [
      "buy 3 pay 2 on 2 + 2 units at 300: one free unit from the last line",
      leve3pague2,
      [
        { quantity: 2, unitPriceCents: 300 },
        { quantity: 2, unitPriceCents: 300 },
      ],
      [0, 300],
    ],
    [
      "buy 3 pay 2 on 1 + 5 units: two free units from the last line",
      leve3pague2,
      [
        { quantity: 1, unitPriceCents: 300 },
        { quantity: 5, unitPriceCents: 300 },
      ],
      [0, 600],
    ],
    [
      "buy 2 pay 1 on 1 + 1 + 1 + 1: free units spread backwards",
      { ...leve3pague2, buyQty: 2, payQty: 1 },
      [{ quantity: 1 }, { quantity: 1 }, { quantity: 1 }, { quantity: 1 }],
      [0, 0, 500, 500],
    ],
    ["buy 3 pay 2 with one line in KG gives nothing", leve3pague2, [{ quantity: 3 }, { unit: "KG", quantity: 1.5, totalCents: 750 }], [0, 0]],
    ["buyQty 2 with payQty 2 gives nothing", { ...leve3pague2, buyQty: 2, payQty: 2 }, [{ quantity: 4 }], [0]],
    ["payQty 0 gives nothing", { ...leve3pague2, payQty: 0 }, [{ quantity: 4 }], [0]],
    ["buyQty absent gives nothing", { ...leve3pague2, buyQty: undefined }, [{ quantity: 4 }], [0]],
  ])("%s", (_name, rule, lines, expected) => {
    expect(
      discountsOf(
        rule,
        lines.map((l) => makeLine(l)),
      ),
    ).toEqual(expected);
  });

  it("leaves out other products and ineligible lines", () => {
    const lines = [makeLine({ quantity: 2 }), makeLine({ productId: "p2", quantity: 5 }), makeLine({ quantity: 5, cancelled }), makeLine({ quantity: 1 })];
    expect(discountsOf(porQuantidade, lines)).toEqual([200, 100]);
  });
});

describe("isPromotionActive", () => {
  const at = (h: number, m: number) => new Date(2026, 2, 11, h, m);
  it.each<[string, Partial<Promotion>, Date, boolean]>([
    ["22:00-02:00 at 23:30", { timeStart: "22:00", timeEnd: "02:00" }, at(23, 30), true],
    ["22:00-02:00 at 01:59", { timeStart: "22:00", timeEnd: "02:00" }, at(1, 59), true],
    ["22:00-02:00 at 02:00", { timeStart: "22:00", timeEnd: "02:00" }, at(2, 0), false],
    ["22:00-02:00 at 21:59", { timeStart: "22:00", timeEnd: "02:00" }, at(21, 59), false],
    ["22:00-02:00 at 22:00", { timeStart: "22:00", timeEnd: "02:00" }, at(22, 0), true],
    ["10:00-10:00 at 10:00", { timeStart: "10:00", timeEnd: "10:00" }, at(10, 0), false],
    ["10:00-10:00 at 03:00", { timeStart: "10:00", timeEnd: "10:00" }, at(3, 0), false],
    ["08:00-18:00 at 12:00", { timeStart: "08:00", timeEnd: "18:00" }, at(12, 0), true],
    ["08:00-18:00 at 18:00", { timeStart: "08:00", timeEnd: "18:00" }, at(18, 0), false],
    ["only timeStart set", { timeStart: "22:00" }, at(12, 0), true],
    ["empty timeEnd", { timeStart: "22:00", timeEnd: "" }, at(12, 0), true],
    ["endsOn today", { endsOn: "2026-03-11" }, noon, true],
    ["endsOn yesterday", { endsOn: "2026-03-10" }, noon, false],
    ["startsOn today", { startsOn: "2026-03-11" }, noon, true],
    ["startsOn tomorrow", { startsOn: "2026-03-12" }, noon, false],
    ["empty dates", { startsOn: "", endsOn: "" }, noon, true],
    ["weekdays on Wednesday", { weekdays: [1, 2, 3, 4, 5] }, noon, true],
    ["weekdays on Saturday", { weekdays: [1, 2, 3, 4, 5] }, new Date(2026, 2, 14, 12, 0), false],
    ["weekdays on Sunday", { weekdays: [1, 2, 3, 4, 5] }, new Date(2026, 2, 15, 12, 0), false],
    ["empty weekdays", { weekdays: [] }, new Date(2026, 2, 15, 12, 0), true],
  ])("%s: %s", (_name, fields, now, active) => {
    expect(isPromotionActive({ ...porQuantidade, ...fields }, now)).toBe(active);
  });
});

describe("isPromotionEligible", () => {
  it.each<[string, Partial<SaleLine>, boolean]>([
    ["a product line", {}, true],
    ["a discounted line", { discount: { kind: "pct", value: 5 } }, true],
    ["a cancelled line", { cancelled }, false],
    ["a manual item", { productId: "avulso" }, false],
    ["a scale-label line", { fromScaleLabel: true }, false],
  ])("%s: %s", (_name, fields, eligible) => {
    expect(isPromotionEligible(makeLine(fields))).toBe(eligible);
  });
});

describe("applyPromotions", () => {
  it("writes the promotion into the lines and returns the same object on a second call", () => {
    const sale = deepFreeze(makeSale([makeLine({ quantity: 1 }), makeLine({ quantity: 2 })]));
    const once = applyPromotions(sale, [porQuantidade], noon);
    expect(once).not.toBe(sale);
    expect(once.lines.map((l) => l.promo)).toEqual([
      { ruleId: "q1", name: "Leve 3 por 4,00", discountCents: 100 },
      { ruleId: "q1", name: "Leve 3 por 4,00", discountCents: 200 },
    ]);
    expect(applyPromotions(once, [porQuantidade], noon)).toBe(once);
    expect(sale.lines.every((l) => l.promo === undefined)).toBe(true);
  });

  it("returns the same object when no rule applies", () => {
    const sale = deepFreeze(makeSale([makeLine({ quantity: 1 })]));
    expect(applyPromotions(sale, [porQuantidade], noon)).toBe(sale);
    expect(applyPromotions(sale, [], noon)).toBe(sale);
  });

  it("makes new objects only of the changed lines", () => {
    const other = makeLine({ productId: "p2" });
    const sale = deepFreeze(makeSale([makeLine({ quantity: 3 }), other]));
    const next = applyPromotions(sale, [porQuantidade], noon);
    expect(next.lines[1]).toBe(other);
    expect(next.lines[0]).not.toBe(sale.lines[0]);
  });

  it("a changed rule name alone does not change the line", () => {
    const sale = applyPromotions(makeSale([makeLine({ quantity: 3 })]), [porQuantidade], noon);
    expect(applyPromotions(sale, [{ ...porQuantidade, name: "Outro nome" }], noon)).toBe(sale);
  });

  it("keeps the first listed rule on equal sums and the larger sum otherwise", () => {
    const twin = { ...porQuantidade, id: "q2", name: "Gêmea" };
    const better = { ...porQuantidade, id: "q3", promoPriceCents: 300 };
    const sale = makeSale([makeLine({ quantity: 3 })]);
    expect(applyPromotions(sale, [porQuantidade, twin], noon).lines[0].promo?.ruleId).toBe("q1");
    expect(applyPromotions(sale, [twin, porQuantidade], noon).lines[0].promo?.ruleId).toBe("q2");
    expect(applyPromotions(sale, [porQuantidade, better], noon).lines[0].promo?.ruleId).toBe("q3");
  });

  it("ignores inactive rules", () => {
    const sale = makeSale([makeLine({ quantity: 3 })]);
    const night = { ...porQuantidade, timeStart: "22:00", timeEnd: "02:00" };
    expect(applyPromotions(sale, [night], noon)).toBe(sale);
  });

  it("buy 3 pay 2: the first line keeps promo null", () => {
    const sale = makeSale([makeLine({ quantity: 2, unitPriceCents: 300 }), makeLine({ quantity: 2, unitPriceCents: 300 })]);
    const next = applyPromotions(sale, [leve3pague2], noon);
    expect(next.lines.map((l) => l.promo ?? null)).toEqual([null, { ruleId: "b1", name: "Leve 3 pague 2", discountCents: 300 }]);
  });

  it("cancelled, manual and scale-label lines never carry a promotion; cancelling moves the promotion", () => {
    const stale = { ruleId: "q1", name: "Leve 3 por 4,00", discountCents: 100 };
    const sale = makeSale([
      makeLine({ quantity: 2 }),
      makeLine({ quantity: 1, cancelled, promo: stale }),
      makeLine({ productId: "avulso", promo: stale }),
      makeLine({ fromScaleLabel: true, promo: stale }),
      makeLine({ quantity: 1 }),
    ]);
    const next = applyPromotions(sale, [porQuantidade], noon);
    expect(next.lines.map((l) => l.promo?.discountCents ?? null)).toEqual([200, null, null, null, 100]);

    const withoutLast = { ...next, lines: next.lines.map((l, i) => (i === 4 ? { ...l, cancelled } : l)) };
    const after = applyPromotions(withoutLast, [porQuantidade], noon);
    expect(after.lines.map((l) => l.promo ?? null)).toEqual([null, null, null, null, null]);
  });
});
