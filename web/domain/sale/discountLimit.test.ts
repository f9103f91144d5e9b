import { describe, expect, it } from "vitest";
import type { Operator } from "../../records/operators";
import { setLineQuantity } from "./changes";
import { discountsOverLimit, isWithinDiscountLimit, operatorDiscountLimit, reauthorizeDiscounts, removeDiscounts } from "./discountLimit";
import { deepFreeze, makeLine, makeSale } from "../testing/saleBuilders";
import type { Discount } from "../../records/sale";

const session = { descontoMaxOperador: 5 };
const operator = (role: string, permissions?: string[]): Operator => ({ id: "op", name: "Op", role, permissions });

describe("operatorDiscountLimit", () => {
  it.each<[string, Operator, number]>([
    ["gerente (venda.autorizar)", operator("gerente"), 100],
    ["operador (venda.desconto)", operator("operador"), 5],
    ["estoquista", operator("estoquista"), 0],
    ["custom role with venda.desconto", operator("p:caixa", ["venda.desconto"]), 5],
    ["custom role without a list", operator("p:caixa"), 0],
  ])("%s gets %i", (_name, op, limit) => {
    expect(operatorDiscountLimit(session, op)).toBe(limit);
  });
});

describe("isWithinDiscountLimit", () => {
  it.each<[Discount, number, number, boolean]>([
    [{ kind: "pct", value: 5 }, 1000, 5, true],
    // 5 % of 999 rounds to 50 centavos (5.005 %): still the 5 % the operator typed.
    [{ kind: "pct", value: 5 }, 999, 5, true],
    [{ kind: "pct", value: 5.01 }, 1000, 5, false],
    [{ kind: "valor", value: 50 }, 1000, 5, true],
    [{ kind: "valor", value: 51 }, 1000, 5, false],
    [{ kind: "valor", value: 1 }, 1000, 0, false],
  ])("%j on %i with limit %i: %s", (discount, base, limit, within) => {
    expect(isWithinDiscountLimit(discount, base, limit)).toBe(within);
  });
});

describe("a new quantity must not carry a discount past the limit", () => {
  const valor50: Discount = { kind: "valor", value: 50, by: "op" };
  const line = makeLine({ unitPriceCents: 500, quantity: 2, discount: valor50 });
  const other = makeLine({ productId: "p2", unitPriceCents: 1000, quantity: 1 });
  const before = deepFreeze(makeSale([line, other]));

  it("flags a valor line discount whose base shrank past the limit", () => {
    const after = setLineQuantity(before, line.lineId, 1);
    expect(discountsOverLimit(before, after, 5)).toEqual([{ kind: "item", lineId: line.lineId }]);
    expect(discountsOverLimit(before, after, 10)).toEqual([]);
  });

  it("lets a larger quantity or a percentage discount through", () => {
    expect(discountsOverLimit(before, setLineQuantity(before, line.lineId, 3), 5)).toEqual([]);
    const pctSale = deepFreeze(makeSale([{ ...line, discount: { kind: "pct", value: 5 } }]));
    expect(discountsOverLimit(pctSale, setLineQuantity(pctSale, line.lineId, 1), 5)).toEqual([]);
  });

  it("flags a valor sale discount whose subtotal shrank past the limit", () => {
    const plain = makeLine({ unitPriceCents: 500, quantity: 4 });
    const sale = deepFreeze(makeSale([plain], { discount: { kind: "valor", value: 100, by: "op" } }));
    const after = setLineQuantity(sale, plain.lineId, 1);
    expect(discountsOverLimit(sale, after, 5)).toEqual([{ kind: "venda" }]);
  });

  it("leaves customer benefits to their own rules", () => {
    const plain = makeLine({ unitPriceCents: 500, quantity: 4 });
    for (const by of ["fidelidade", "indicacao"]) {
      const sale = deepFreeze(makeSale([plain], { discount: { kind: "valor", value: 500, by } }));
      expect(discountsOverLimit(sale, setLineQuantity(sale, plain.lineId, 2), 5)).toEqual([]);
    }
  });

  it("flags an authorised discount only when it grew", () => {
    const authorised = { ...valor50, value: 200, authorizedBy: "g1" };
    const sale = deepFreeze(makeSale([{ ...line, discount: authorised }]));
    expect(discountsOverLimit(sale, setLineQuantity(sale, line.lineId, 3), 5)).toEqual([]);
    expect(discountsOverLimit(sale, setLineQuantity(sale, line.lineId, 1), 5)).toEqual([{ kind: "item", lineId: line.lineId }]);
  });

  it("removes or authorises again the flagged discounts only", () => {
    const sale = deepFreeze(makeSale([line, { ...other, discount: { kind: "valor", value: 10 } }], { discount: { kind: "pct", value: 2 } }));
    const targets = [{ kind: "item", lineId: line.lineId } as const];
    const removed = removeDiscounts(sale, targets);
    expect(removed.lines.map((l) => l.discount)).toEqual([null, { kind: "valor", value: 10 }]);
    expect(removed.discount).toEqual({ kind: "pct", value: 2 });
    const again = reauthorizeDiscounts(sale, [...targets, { kind: "venda" }], "g1");
    expect(again.lines[0].discount).toEqual({ ...valor50, authorizedBy: "g1" });
    expect(again.lines[1]).toBe(sale.lines[1]);
    expect(again.discount).toEqual({ kind: "pct", value: 2, authorizedBy: "g1" });
    expect(removeDiscounts(sale, [])).toBe(sale);
  });
});
