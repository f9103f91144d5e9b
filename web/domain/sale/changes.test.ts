import { describe, expect, it } from "vitest";
import { addItem, cancelLine, moveSelection, newSale, setLineDiscount, setLineQuantity, setSaleDiscount } from "./changes";
import { deepFreeze, makeLine, makeSale, refusal } from "../testing/saleBuilders";
import { subtotalCents } from "./totals";
import type { Discount, ItemInput, Sale } from "../../records/sale";

const cancelled = { reason: "Cliente desistiu do item", by: "op1", authorizedBy: "op2", at: 1000 };

const cafe: ItemInput = { productId: "cafe", name: "Café", unit: "UN", unitPriceCents: 1290, quantity: 1 };

describe("newSale", () => {
  it("is exactly id, no lines and no selection", () => {
    const sale = newSale("sale-1");
    expect(Object.keys(sale).sort()).toEqual(["id", "lines", "selected"]);
    expect(sale.id).toBe("sale-1");
    expect(sale.lines).toEqual([]);
    expect(sale.selected).toBeNull();
  });
});

describe("addItem", () => {
  it("adds a new line and selects it", () => {
    const sale = addItem(deepFreeze(newSale("sale-3")), { ...cafe, quantity: 2 }, "line-1");
    expect(sale.lines).toHaveLength(1);
    expect(sale.lines[0]).toMatchObject({ productId: "cafe", quantity: 2, totalCents: 2580, fromScaleLabel: false });
    expect(sale.selected).toBe(sale.lines[0].lineId);
  });

  it("merges the same product at the same price into one line", () => {
    const once = deepFreeze(addItem(newSale("sale-4"), cafe, "line-2"));
    const twice = addItem(addItem(once, { ...cafe, productId: "pao" }, "line-4"), { ...cafe, quantity: 2 }, "line-3");
    expect(twice.lines).toHaveLength(2);
    expect(twice.lines[0]).toMatchObject({ quantity: 3, totalCents: 3870 });
    expect(twice.selected).toBe(twice.lines[0].lineId);
  });

  it.each<[string, Partial<ItemInput>, Partial<import("../../records/sale").SaleLine>]>([
    ["a different price", { unitPriceCents: 1300 }, {}],
    ["a different unit", { unit: "CX" }, {}],
    ["a measured unit", { unit: "KG", quantity: 0.5 }, { unit: "KG" }],
    ["a manual item", { productId: "avulso" }, { productId: "avulso" }],
    ["a scale-label item", { scaleTotalCents: 999 }, {}],
    ["an existing line that is cancelled", {}, { cancelled }],
    ["an existing line with a discount", {}, { discount: { kind: "pct", value: 5 } }],
    ["an existing line from a scale label", {}, { fromScaleLabel: true }],
  ])("does not merge with %s", (_name, item, existing) => {
    const line = makeLine({ productId: cafe.productId, unit: cafe.unit, unitPriceCents: cafe.unitPriceCents, ...existing });
    const sale = addItem(deepFreeze(makeSale([line])), { ...cafe, ...item }, "line-5");
    expect(sale.lines).toHaveLength(2);
    expect(sale.selected).toBe(sale.lines[1].lineId);
  });

  it("keeps the value of a scale label", () => {
    const sale = addItem(newSale("sale-5"), { ...cafe, unit: "KG", quantity: 0.5, scaleTotalCents: 777 }, "line-6");
    expect(sale.lines[0]).toMatchObject({ totalCents: 777, fromScaleLabel: true });
  });

  it("rounds 1.005 kg x 100 to 101", () => {
    const sale = addItem(newSale("sale-6"), { ...cafe, unit: "KG", unitPriceCents: 100, quantity: 1.005 }, "line-7");
    expect(sale.lines[0].totalCents).toBe(101);
  });

  it("merges serial units and refuses a repeated serial or a quantity other than 1", () => {
    const imei = { ...cafe, productId: "fone", serial: "111" };
    const one = deepFreeze(addItem(newSale("sale-7"), imei, "line-8"));
    const two = addItem(one, { ...imei, serial: "222" }, "line-9");
    expect(two.lines).toHaveLength(1);
    expect(two.lines[0]).toMatchObject({ quantity: 2, serials: ["111", "222"] });
    expect(refusal(() => addItem(two, { ...imei, serial: "222" }, "line-10"))).toBe("serie-repetida");
    expect(refusal(() => addItem(one, { ...imei, serial: "333", quantity: 2 }, "line-11"))).toBe("quantidade-invalida");
    const afterCancel = cancelLine(two, two.lines[0].lineId, cancelled);
    expect(addItem(afterCancel, { ...imei, serial: "222" }, "line-12").lines).toHaveLength(2);
  });

  it("takes the newest stock note when merging", () => {
    const first = addItem(newSale("sale-8"), { ...cafe, semEstoque: { saldo: 1 } }, "line-13");
    const merged = addItem(first, { ...cafe, semEstoque: { saldo: 0, autorizadoPor: "g1" } }, "line-14");
    expect(merged.lines[0].semEstoque).toEqual({ saldo: 0, autorizadoPor: "g1" });
  });

  it.each([
    ["UN", 1.5],
    ["UN", 0],
    ["KG", 1.2345],
    ["UN", 100_000],
  ])("refuses quantity %s %s", (unit, quantity) => {
    expect(refusal(() => addItem(newSale("sale-9"), { ...cafe, unit, quantity }, "line-15"))).toBe("quantidade-invalida");
  });
});

describe("setLineQuantity", () => {
  const serialLine = makeLine({ quantity: 2, serials: ["a", "b"] });
  const plain = makeLine({ unitPriceCents: 333, quantity: 1, discount: { kind: "pct", value: 10 }, promo: null });
  const sale = deepFreeze(
    makeSale([
      plain,
      serialLine,
      makeLine({ cancelled }),
      makeLine({ fromScaleLabel: true, unit: "KG", quantity: 0.5 }),
      makeLine({ unit: "KG", quantity: 1 }),
    ]),
  );

  it.each([
    ["nope", 2, "linha-inexistente"],
    [sale.lines[2].lineId, 2, "item-cancelado"],
    [sale.lines[3].lineId, 2, "item-de-balanca"],
    [plain.lineId, 1.5, "quantidade-invalida"],
    [sale.lines[4].lineId, 1.2345, "quantidade-invalida"],
    [serialLine.lineId, 3, "quantidade-por-serie"],
  ])("line %s to %s is %s", (lineId, quantity, code) => {
    expect(refusal(() => setLineQuantity(sale, lineId, quantity))).toBe(code);
  });

  it("recomputes the total and keeps promotion and discount", () => {
    const next = setLineQuantity(sale, plain.lineId, 3);
    expect(next.lines[0]).toMatchObject({ quantity: 3, totalCents: 999, discount: { kind: "pct", value: 10 } });
    expect(next.lines.slice(1)).toEqual(sale.lines.slice(1));
  });

  it("keeps the first serials", () => {
    expect(setLineQuantity(sale, serialLine.lineId, 1).lines[1].serials).toEqual(["a"]);
  });
});

describe("moveSelection", () => {
  const lines = [makeLine(), makeLine(), makeLine()];
  const ids = lines.map((l) => l.lineId);
  it.each([
    [null, -1, ids[2]],
    [null, 1, ids[2]],
    ["gone", -1, ids[2]],
    [ids[0], -1, ids[0]],
    [ids[0], 1, ids[1]],
    [ids[2], 1, ids[2]],
    [ids[1], -1, ids[0]],
  ])("from %s by %i selects %s", (selected, delta, expected) => {
    expect(moveSelection(deepFreeze(makeSale(lines, { selected })), delta).selected).toBe(expected);
  });

  it("returns a sale without lines unchanged", () => {
    const empty = deepFreeze(makeSale([]));
    expect(moveSelection(empty, 1)).toBe(empty);
  });
});

describe("discounts", () => {
  const line = makeLine({ unitPriceCents: 1000, promo: { ruleId: "r", name: "P", discountCents: 200 } });
  const free = makeLine({ unitPriceCents: 100, promo: { ruleId: "r", name: "P", discountCents: 100 } });
  const sale = deepFreeze(makeSale([line, free, makeLine({ cancelled })]));
  const pct = (value: number): Discount => ({ kind: "pct", value, by: "op1" });
  const valor = (value: number): Discount => ({ kind: "valor", value, by: "op1" });

  it.each<[string, string, Discount, string | null]>([
    ["valor up to the value after promotion", line.lineId, valor(800), null],
    ["valor above the value after promotion", line.lineId, valor(801), "desconto-invalido"],
    ["pct 100", line.lineId, pct(100), null],
    ["pct 150", line.lineId, pct(150), "desconto-invalido"],
    ["pct with three decimals", line.lineId, pct(1.005), "desconto-invalido"],
    ["pct 0.29", line.lineId, pct(0.29), null],
    ["negative", line.lineId, pct(-1), "desconto-invalido"],
    ["valor with a fraction", line.lineId, valor(1.5), "desconto-invalido"],
    ["clearing a line worth 0 after promotion", free.lineId, valor(0), "desconto-invalido"],
    ["a missing line", "nope", pct(5), "linha-inexistente"],
    ["a cancelled line", sale.lines[2].lineId, pct(5), "item-cancelado"],
  ])("line discount: %s", (_name, lineId, discount, code) => {
    expect(refusal(() => setLineDiscount(sale, lineId, discount))).toBe(code);
  });

  it("stores the discount and clears it with 0", () => {
    const given = setLineDiscount(sale, line.lineId, pct(10));
    expect(given.lines[0].discount).toEqual(pct(10));
    expect(setLineDiscount(given, line.lineId, valor(0)).lines[0].discount).toBeNull();
  });

  it("applies sale discounts to the subtotal", () => {
    expect(subtotalCents(sale)).toBe(800);
    expect(refusal(() => setSaleDiscount(sale, valor(801)))).toBe("desconto-invalido");
    const given = setSaleDiscount(sale, valor(800));
    expect(given.discount).toEqual(valor(800));
    expect(setSaleDiscount(given, pct(0)).discount).toBeNull();
    const redeemed = { ...sale, discount: { ...valor(500), by: "fidelidade" }, fidelidade: { resgate: { pontos: 100, descontoCents: 500 } } };
    const referred = { ...sale, discount: { ...valor(500), by: "indicacao" }, beneficio: { id: "b1", descontoCents: 500 } };
    for (const carried of [redeemed, referred]) {
      expect(setSaleDiscount(carried, valor(300))).toMatchObject({ discount: { kind: "valor", value: 300 }, beneficio: null, fidelidade: null });
    }
    expect(refusal(() => setSaleDiscount(makeSale([]), pct(0)))).toBe("desconto-invalido");
  });
});

describe("cancelLine", () => {
  it("marks the line and keeps the selection", () => {
    const lines = [makeLine(), makeLine()];
    const sale = deepFreeze(makeSale(lines, { selected: lines[1].lineId }));
    const next = cancelLine(sale, lines[0].lineId, cancelled);
    expect(next.lines[0].cancelled).toEqual(cancelled);
    expect(next.selected).toBe(lines[1].lineId);
    expect(refusal(() => cancelLine(next, lines[0].lineId, cancelled))).toBe("item-cancelado");
    expect(refusal(() => cancelLine(next, "nope", cancelled))).toBe("linha-inexistente");
  });
});

describe("immutability", () => {
  it("never changes the sale it was given", () => {
    const original: Sale = makeSale([makeLine({ serials: ["x"] }), makeLine({ unit: "KG", quantity: 1.5, totalCents: 750 })]);
    const snapshot = JSON.stringify(original);
    const frozen = deepFreeze(original);
    const id = frozen.lines[0].lineId;
    addItem(frozen, cafe, "line-16");
    addItem(frozen, { ...cafe, productId: frozen.lines[0].productId, unitPriceCents: 500, serial: "y" }, "line-17");
    setLineQuantity(frozen, frozen.lines[1].lineId, 2.25);
    setLineDiscount(frozen, id, { kind: "pct", value: 10 });
    setSaleDiscount(frozen, { kind: "valor", value: 100 });
    cancelLine(frozen, id, cancelled);
    moveSelection(frozen, -1);
    expect(JSON.stringify(frozen)).toBe(snapshot);
  });
});
