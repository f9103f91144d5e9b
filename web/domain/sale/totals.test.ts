import Decimal from "decimal.js";
import { describe, expect, it } from "vitest";
import { makeLine, makeSale } from "../testing/saleBuilders";
import {
  activeLines,
  amountDueCents,
  discountPercent,
  discountValueCents,
  lineAfterPromoCents,
  lineDiscountCents,
  lineNetCents,
  linePromoCents,
  lineTotalFor,
  saleServiceFeeCents,
  saleTotalCents,
  subtotalCents,
  totalDiscountCents,
} from "./totals";
import type { Discount, Sale } from "../../records/sale";

const cancelled = { reason: "x", by: "op", authorizedBy: "op", at: 1 };

describe("worked examples", () => {
  it("3 x 333 at 10 % line discount: total 999, discount 100, net 899", () => {
    const line = makeLine({ unitPriceCents: 333, quantity: 3, discount: { kind: "pct", value: 10 } });
    expect(line.totalCents).toBe(999);
    expect(lineDiscountCents(line)).toBe(100);
    expect(lineNetCents(line)).toBe(899);
  });

  it.each([
    [{ pct: 10 }, 1005, 101],
    [{ pct: 0 }, 1005, 0],
    [null, 1005, 0],
    [{ pct: 12.5 }, 1000, 125],
  ])("service fee %j on %i is %i", (serviceFee, total, fee) => {
    const sale = makeSale([makeLine({ unitPriceCents: total })], { serviceFee });
    expect(saleServiceFeeCents(sale)).toBe(fee);
    expect(amountDueCents(sale)).toBe(total + fee);
  });

  it("a pct sale discount of 100 makes the total 0", () => {
    const sale = makeSale([makeLine({ unitPriceCents: 1234 })], { discount: { kind: "pct", value: 100 } });
    expect(saleTotalCents(sale)).toBe(0);
    expect(totalDiscountCents(sale)).toBe(1234);
  });

  it("a sale without lines totals 0", () => {
    const sale = { id: "s", selected: null } as unknown as Sale;
    expect([subtotalCents(sale), saleTotalCents(sale), amountDueCents(sale), activeLines(sale).length]).toEqual([0, 0, 0, 0]);
  });
});

describe("discountValueCents and discountPercent", () => {
  it.each<[Discount | null, number, number, number]>([
    [null, 1000, 0, 0],
    [{ kind: "pct", value: 10 }, 0, 0, 0],
    [{ kind: "pct", value: 10 }, -5, 0, 0],
    [{ kind: "pct", value: 16.15 }, 1000, 162, 16.2],
    [{ kind: "valor", value: 300 }, 1000, 300, 30],
    [{ kind: "valor", value: 3000 }, 1000, 1000, 100],
  ])("%j on %i takes %i (%f %%)", (discount, base, cents, pct) => {
    expect(discountValueCents(discount, base)).toBe(cents);
    expect(discountPercent(discount, base)).toBeCloseTo(pct, 9);
  });
});

describe("promotion and line discount", () => {
  it("the promotion is capped at the line total and the discount applies to what is left", () => {
    const line = makeLine({
      unitPriceCents: 1000,
      quantity: 1,
      promo: { ruleId: "r", name: "Promo", discountCents: 200 },
      discount: { kind: "valor", value: 100 },
    });
    expect([linePromoCents(line), lineAfterPromoCents(line), lineNetCents(line), lineDiscountCents(line)]).toEqual([200, 800, 700, 300]);
    const over = makeLine({ unitPriceCents: 100, promo: { ruleId: "r", name: "P", discountCents: 500 } });
    expect([linePromoCents(over), lineNetCents(over)]).toEqual([100, 0]);
  });

  it("a cancelled line counts for nothing", () => {
    const line = makeLine({
      unitPriceCents: 1000,
      promo: { ruleId: "r", name: "P", discountCents: 200 },
      discount: { kind: "pct", value: 10 },
      cancelled,
    });
    expect([linePromoCents(line), lineNetCents(line), lineDiscountCents(line)]).toEqual([0, 0, 0]);
    const sale = makeSale([line, makeLine({ unitPriceCents: 50 })]);
    expect(subtotalCents(sale)).toBe(50);
    expect(activeLines(sale)).toHaveLength(1);
  });

  it("sale totals add line nets, line discounts and the sale discount", () => {
    const sale = makeSale(
      [
        makeLine({ unitPriceCents: 333, quantity: 3, discount: { kind: "pct", value: 10 } }),
        makeLine({ unitPriceCents: 1000, promo: { ruleId: "r", name: "P", discountCents: 150 } }),
      ],
      { discount: { kind: "valor", value: 49 }, serviceFee: { pct: 10 } },
    );
    expect(subtotalCents(sale)).toBe(899 + 850);
    expect(totalDiscountCents(sale)).toBe(100 + 150 + 49);
    expect(saleTotalCents(sale)).toBe(1700);
    expect(saleServiceFeeCents(sale)).toBe(170);
    expect(amountDueCents(sale)).toBe(1870);
  });
});

// A small deterministic generator so the sweep is the same on every run.
function generator(seed: number): (n: number) => number {
  let state = seed >>> 0;
  return (n) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state % n;
  };
}

const halfUp = (d: Decimal) => d.toDecimalPlaces(0, Decimal.ROUND_HALF_UP).toNumber();

describe("rounding against a decimal oracle", () => {
  it.each([
    [100, 1.005, 101],
    [1, 0.5, 1],
    [333, 3, 999],
    [999, 0.001, 1],
    [1999, 2.675, 5347],
    [99_999_99, 99_999, 999_989_900_001],
  ])("round(%i x %f) = %i", (price, quantity, expected) => {
    expect(lineTotalFor(price, quantity)).toBe(expected);
  });

  it("line totals over a sweep of prices and quantities", () => {
    const next = generator(7);
    for (let i = 0; i < 5_000; i++) {
      const price = next(10) === 0 ? next(100) : next(1_000_000);
      const quantity = (next(99_999_000) + 1) / 1000;
      expect(lineTotalFor(price, quantity)).toBe(halfUp(new Decimal(price).mul(new Decimal(String(quantity)))));
    }
  });

  it("percentage discounts and service fees over a sweep of bases and percentages", () => {
    const next = generator(11);
    for (let i = 0; i < 5_000; i++) {
      const base = next(5_000_000) + 1;
      const pct = next(10_001) / 100;
      const expected = halfUp(new Decimal(base).mul(new Decimal(String(pct))).div(100));
      expect(discountValueCents({ kind: "pct", value: pct }, base)).toBe(expected);
      const fee = saleServiceFeeCents(makeSale([makeLine({ unitPriceCents: base })], { serviceFee: { pct } }));
      expect(fee).toBe(expected);
    }
  });

  it("16.15 % of 1000 is 162", () => {
    expect(discountValueCents({ kind: "pct", value: 16.15 }, 1000)).toBe(162);
  });
});
