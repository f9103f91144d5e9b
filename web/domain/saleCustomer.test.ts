import { describe, expect, it } from "vitest";
import { CUSTOMER_LOCKED_TEXT, withSaleCustomer } from "./saleCustomer";
import type { Payment } from "./payments";
import { makeLine, makeSale } from "./testing/saleBuilders";

const ana = { id: "c1", name: "Ana", document: null };
const bia = { id: "c2", name: "Bia", document: null };
const cpf = { id: null, name: null, document: "52998224725" };
const fiado: Payment = { id: "p1", method: "fiado", amountCents: 500, customerId: "c1" };
const cash: Payment = { id: "p2", method: "dinheiro", amountCents: 500 };
const withBenefit = { discount: { kind: "valor" as const, value: 100, by: "indicacao" }, beneficio: { id: "b1", descontoCents: 100 } };

describe("withSaleCustomer", () => {
  it.each([
    ["another customer over a fiado", { customer: ana, payments: [fiado] }, bia],
    ["no customer over a fiado", { customer: ana, payments: [fiado] }, null],
    ["a CPF only over a crediário", { customer: ana, payments: [{ ...fiado, method: "crediario" as const }] }, cpf],
  ])("refuses %s", (_name, fields, customer) => {
    expect(withSaleCustomer(makeSale([makeLine()], fields), customer)).toEqual({ ok: false, motivo: CUSTOMER_LOCKED_TEXT });
  });

  it.each([
    ["the same customer again over a fiado, keeping the benefit", { customer: ana, payments: [fiado], ...withBenefit }, ana, false, true],
    ["another customer over a cash payment", { customer: ana, payments: [cash] }, bia, true, false],
    ["another customer, dropping the first one's benefit", { customer: ana, ...withBenefit }, bia, true, false],
    ["a customer on a sale without one", {}, ana, true, false],
  ])("sets %s", (_name, fields, customer, changed, keepsBenefit) => {
    const answer = withSaleCustomer(makeSale([makeLine()], fields), customer);
    expect(answer).toMatchObject({ ok: true, changed, sale: { customer } });
    if (answer.ok) expect(answer.sale.beneficio != null).toBe(keepsBenefit);
    if (answer.ok && !keepsBenefit) expect(answer.sale.discount ?? null).toBeNull();
  });
});
