// A line break inside data (a name, a note) never starts a printed line: the job
// with the break is byte for byte the job with a space in its place.
import { describe, expect, it } from "vitest";
import { makeLine, makeSale } from "../../domain/testing/saleBuilders";
import type { Sale } from "../../domain/sale";
import { EscPosBuilder } from "./escpos";
import { buildKitchenTicket, type KitchenOrder } from "./kitchenTicket";
import { buildReceipt } from "./receipt";
import type { ReceiptHeader, ReceiptOptions } from "./receiptTypes";

const FORGED = "Ana\n2x FILÉ\r\u2028\u2029\v\f\u0085";
const spaced = (text: string) => text.replace(/[\n\r\u2028\u2029\v\f\u0085]/g, " ");

const order = (fields: Partial<KitchenOrder>, line: Partial<KitchenOrder["lines"][number]> = {}): KitchenOrder => ({
  numero: 12,
  at: new Date(2026, 0, 5, 19, 5).getTime(),
  setor: "bar",
  atendente: "Bia",
  lines: [{ name: "Suco", quantity: 2, unit: "UN", obs: "sem gelo", ...line }],
  ...fields,
});

function sale(customerName: string): Sale {
  return makeSale([makeLine({ name: "Pão", unit: "UN", quantity: 1, unitPriceCents: 100, totalCents: 100 })], {
    id: "0190f3a2-7b4c-7d5e-8f60-112233445566",
    status: "finalizada",
    completedAt: new Date(2026, 0, 5, 9, 7).getTime(),
    totalCents: 100,
    serviceFeeCents: 0,
    discountCents: 0,
    changeCents: 0,
    payments: [{ method: "dinheiro", amountCents: 100 }],
    customer: { id: "c1", name: customerName, document: "12345678909" },
  });
}

const header: ReceiptHeader = { storeName: "Padaria", terminalName: "Caixa 1", operatorName: "Rui" };
const options: ReceiptOptions = { width: 80, openDrawer: false, trocaQr: true, nfce: null, footer: null, logo: null };

const jobs: [string, (text: string) => Uint8Array][] = [
  ["the kitchen item's name", (t) => buildKitchenTicket(order({}, { name: t }))],
  ["the kitchen item's note", (t) => buildKitchenTicket(order({}, { obs: t }))],
  ["the kitchen attendant", (t) => buildKitchenTicket(order({ atendente: t }))],
  ["the kitchen sector", (t) => buildKitchenTicket(order({ setor: t }))],
  ["the receipt's customer name", (t) => buildReceipt(sale(t), header, options)],
  ["the receipt's operator name", (t) => buildReceipt(sale("Zé"), { ...header, operatorName: t }, options)],
  ["the receipt's terminal name", (t) => buildReceipt(sale("Zé"), { ...header, terminalName: t }, options)],
];

describe("line breaks in printed data", () => {
  it.each(jobs)("%s prints a line break as a space", (_field, build) => {
    expect([...build(FORGED)]).toEqual([...build(spaced(FORGED))]);
  });

  it("a builder's text carries no byte below 32 whatever the text", () => {
    const every = Array.from({ length: 0x2030 }, (_, code) => String.fromCharCode(code)).join("");
    const bytes = new EscPosBuilder().text(every).build().slice(5);
    expect(bytes.filter((b) => b < 32)).toEqual(new Uint8Array());
  });
});
