// Prices and amounts past what a shop sells: refused as sale errors, never a
// RangeError, and a stored sale holding them is recognised and can be cancelled.
import { describe, expect, it } from "vitest";
import { MAX_UNIT_PRICE_CENTS } from "../../records/saleLimits";
import { makeLine, makeSale, refusal } from "../testing/saleBuilders";
import { cancelSaleStatements } from "./audit";
import { addItem, newSale, setLineQuantity } from "./changes";
import { isDrawableSale } from "./drawable";
import type { ItemInput, Sale } from "../../records/sale";

const item = (unitPriceCents: number, quantity = 1, productId = "p"): ItemInput => ({ productId, name: "Caro", unit: "UN", unitPriceCents, quantity });
const HUGE = Number.MAX_SAFE_INTEGER;

describe("sale limits", () => {
  const withLine = (unitPriceCents: number, quantity = 1) =>
    makeSale([makeLine({ lineId: "l1", unitPriceCents, quantity, totalCents: unitPriceCents * quantity })]);

  it.each<[string, () => unknown, string | null]>([
    ["a price above R$ 10 million", () => addItem(newSale("sale-1"), item(MAX_UNIT_PRICE_CENTS + 1), "line-1"), "preco-invalido"],
    ["the largest safe price", () => addItem(newSale("sale-2"), item(HUGE), "line-2"), "preco-invalido"],
    [
      "a scale label above R$ 10 million",
      () => addItem(newSale("sale-3"), { ...item(100), scaleTotalCents: MAX_UNIT_PRICE_CENTS + 1 }, "line-3"),
      "preco-invalido",
    ],
    ["R$ 10 million ten times: exactly the limit", () => addItem(newSale("sale-4"), item(MAX_UNIT_PRICE_CENTS, 10), "line-4"), null],
    ["R$ 10 million eleven times", () => addItem(newSale("sale-5"), item(MAX_UNIT_PRICE_CENTS, 11), "line-5"), "venda-acima-do-limite"],
    ["a second line past the limit", () => addItem(withLine(MAX_UNIT_PRICE_CENTS, 10), item(1, 1, "q"), "line-6"), "venda-acima-do-limite"],
    [
      "a merge past the limit",
      () => addItem(withLine(100_000, 99_999), { ...item(100_000, 99_999), productId: "p1", name: "Produto" }, "line-7"),
      "venda-acima-do-limite",
    ],
    ["a quantity past the limit", () => setLineQuantity(withLine(MAX_UNIT_PRICE_CENTS), "l1", 11), "venda-acima-do-limite"],
    ["a quantity on a stored line of the largest safe price", () => setLineQuantity(withLine(HUGE), "l1", 2), "venda-acima-do-limite"],
  ])("%s", (_what, run, code) => {
    expect(refusal(run)).toBe(code);
  });
});

describe("isDrawableSale", () => {
  const line = makeLine({ lineId: "l1", unitPriceCents: 1290, quantity: 2, totalCents: 2580 });
  it.each<[string, Sale, boolean]>([
    ["an ordinary sale", makeSale([line], { discount: { kind: "pct", value: 10, by: "op" }, serviceFee: { pct: 10 } }), true],
    ["a fresh sale", newSale("sale-6"), true],
    ["a line of the largest safe price", makeSale([makeLine({ unitPriceCents: HUGE, totalCents: HUGE })]), false],
    ["two lines summing past 2^53", makeSale([1, 2].map(() => makeLine({ unitPriceCents: 5e15, totalCents: 5e15 }))), false],
    [
      "a price beyond the limit with a percentage discount",
      makeSale([makeLine({ unitPriceCents: 1e17, totalCents: 1e17, discount: { kind: "pct", value: 10, by: "op" } })]),
      false,
    ],
    ["a total that is text", makeSale([{ ...line, totalCents: "2580" as unknown as number }]), false],
    ["a line without a name", makeSale([{ ...line, name: undefined as unknown as string }]), false],
    ["a payment past the limit", makeSale([line], { payments: [{ method: "dinheiro", amountCents: 1e300 }] }), false],
  ])("%s: %s", (_what, sale, drawable) => {
    expect(isDrawableSale(sale)).toBe(drawable);
  });

  it("a sale that cannot be drawn is cancelled into the books as it was, without a total", () => {
    const sale = makeSale([makeLine({ unitPriceCents: HUGE, totalCents: HUGE }), makeLine({ unitPriceCents: HUGE, totalCents: HUGE })]);
    const cancellation = { reason: "Erro de lançamento", by: "op1", authorizedBy: "op2", at: 5 };
    const [record, event, audit] = cancelSaleStatements(sale, cancellation, { terminalId: "t1", storeId: "s1" });
    const recorded = JSON.parse(String(record.params![2])) as Sale;
    expect(recorded).toEqual({ ...sale, status: "cancelada", cancelled: cancellation });
    expect(JSON.parse(String(event.params![2]))).toEqual(recorded);
    expect(JSON.parse(String(audit.params![2]))).toMatchObject({ action: "venda.cancelada", data: { totalCents: null, itens: 2 } });
  });
});
