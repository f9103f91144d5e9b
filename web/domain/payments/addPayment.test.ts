import { describe, expect, it } from "vitest";
import type { Sale } from "../sale";
import { deepFreeze, makeLine, makeSale, refusal } from "../testing/saleBuilders";
import { addPayment, identifiedPayment, removePayment } from "./addPayment";
import { amountMissing, amountPaid, cashKeptCents, changeDue, nonCashPaidCents } from "./amounts";
import type { CrediarioPlan, Payment } from "../../records/payment";

const cash = (amountCents: number): Payment => ({ method: "dinheiro", amountCents });
const card = (amountCents: number): Payment => ({ method: "debito", amountCents, card: { brand: "Visa" } });
const pix = (amountCents: number): Payment => ({
  method: "pix",
  amountCents,
  pix: { keyId: "k1", key: "loja@x", txid: "t", brCode: "000201", status: "pendente_conferencia", confirmedBy: "op1" },
});
const customer = { id: "c1", name: "Ana", document: "52998224725" };

/** A sale of 10,000 with a 10 % service fee: 11,000 due. */
function dueEleven(fields: Partial<Sale> = {}): Sale {
  return deepFreeze(makeSale([makeLine({ unitPriceCents: 10000 })], { serviceFee: { pct: 10 }, ...fields }));
}

const NOW = 1_800_000_000_000;
const roomyCredit = { limit: 1_000_000, balance: 0, pending: 0, available: 1_000_000 };
const valeABC = { code: "VALE-ABC234", balanceCents: 5000, expiresAt: NOW, customerId: null };

function pay(sale: Sale, ...payments: Payment[]): Sale {
  return payments.reduce((s, p) => addPayment(s, { id: "pay-1", ...p }, { now: NOW }), sale);
}

function plan(amountCents: number, acrescimoCents: number, parcels: number[]): CrediarioPlan {
  return {
    installments: parcels.length,
    periodicidade: "Mensal",
    intervalo: 1,
    unidade: "mes",
    acrescimoCents,
    totalCents: amountCents + acrescimoCents,
    multaPct: 2,
    jurosDiaPct: 0.033,
    schedule: parcels.map((amount, i) => ({ n: i + 1, due: `2027-0${i + 1}-10`, amountCents: amount })),
  };
}

describe("payments on a sale of 11,000 due", () => {
  it.each<[string, Payment[], { change: number; kept: number; missing: number; nonCash: number }]>([
    ["cash 12,000", [cash(12000)], { change: 1000, kept: 11000, missing: 0, nonCash: 0 }],
    ["cash 5,000 + card 6,000", [cash(5000), card(6000)], { change: 0, kept: 5000, missing: 0, nonCash: 6000 }],
    ["card 6,000 then cash 10,000", [card(6000), cash(10000)], { change: 5000, kept: 5000, missing: 0, nonCash: 6000 }],
    ["PIX 9,000 then cash 3,000", [pix(9000), cash(3000)], { change: 1000, kept: 2000, missing: 0, nonCash: 9000 }],
    ["card 4,000", [card(4000)], { change: 0, kept: 0, missing: 7000, nonCash: 4000 }],
  ])("%s", (_name, payments, expected) => {
    const sale = pay(dueEleven(), ...payments);
    expect({
      change: changeDue(sale),
      kept: cashKeptCents(sale),
      missing: amountMissing(sale),
      nonCash: nonCashPaidCents(sale),
    }).toEqual(expected);
    expect(amountPaid(sale)).toBe(payments.reduce((s, p) => s + p.amountCents, 0));
  });

  it("refuses a PIX of 11,001 and accepts one of 11,000", () => {
    expect(refusal(() => addPayment(dueEleven(), { id: "pay-2", ...pix(11001) }))).toBe("pagamento-acima");
    expect(amountMissing(addPayment(dueEleven(), { id: "pay-3", ...pix(11000) }))).toBe(0);
  });

  it("appends a new sale, gives an id to a payment without one (from the caller's maker) and keeps a given id", () => {
    const sale = dueEleven();
    const made = ["pay-made"];
    const once = addPayment(
      sale,
      identifiedPayment(cash(1000), () => made.shift()!),
    );
    const twice = addPayment(
      once,
      identifiedPayment({ ...card(2000), id: "pay-fixed" }, () => "pay-unused"),
    );
    expect(sale.payments).toBeUndefined();
    expect(once.payments).toHaveLength(1);
    expect(twice.payments?.map((p) => p.id)).toEqual(["pay-made", "pay-fixed"]);
  });

  it("removes a payment by id, and leaves the sale alone for an unknown id", () => {
    const sale = pay(dueEleven(), { ...cash(1000), id: "a" }, { ...card(2000), id: "b" });
    expect(removePayment(sale, "a").payments?.map((p) => p.id)).toEqual(["b"]);
    expect(sale.payments).toHaveLength(2);
    expect(removePayment(sale, "zz")).toBe(sale);
  });
});

describe("addPayment refusals", () => {
  const paid = pay(dueEleven(), cash(11000));
  const cancelled = { reason: "x", by: "op1", authorizedBy: "op1", at: 1 };
  it.each<[string, Sale, Payment, string]>([
    ["no lines", makeSale([]), cash(100), "venda-vazia"],
    ["only cancelled lines", makeSale([makeLine({ cancelled })]), cash(100), "venda-vazia"],
    ["a total of 0 after a 100 % discount", makeSale([makeLine()], { discount: { kind: "pct", value: 100 } }), cash(100), "venda-vazia"],
    // Checks run in order: each case would also fail a later check.
    ["an empty sale before an invalid amount", makeSale([]), cash(0), "venda-vazia"],
    ["an amount of 0", dueEleven(), cash(0), "pagamento-invalido"],
    ["a negative amount", dueEleven(), cash(-5), "pagamento-invalido"],
    ["a fraction of a centavo", dueEleven(), cash(10.5), "pagamento-invalido"],
    ["an invalid amount before ja-pago", paid, cash(1.5), "pagamento-invalido"],
    ["any payment on a paid sale", paid, cash(100), "ja-pago"],
    ["ja-pago before a card without brand", paid, { method: "credito", amountCents: 100 } as Payment, "ja-pago"],
    ["a card above what is missing", dueEleven(), card(11001), "pagamento-acima"],
    ["pagamento-acima before a missing brand", dueEleven(), { method: "credito", amountCents: 20000 } as Payment, "pagamento-acima"],
    ["a card without brand", dueEleven(), { method: "credito", amountCents: 100 } as Payment, "pagamento-invalido"],
    ["a PIX without BR Code", dueEleven(), { ...pix(100), pix: { ...pix(100).pix!, brCode: "" } }, "pagamento-invalido"],
    ["a PIX without confirming operator", dueEleven(), { ...pix(100), pix: { ...pix(100).pix!, confirmedBy: "" } }, "pagamento-invalido"],
    ["a voucher without code", dueEleven(), { method: "vale", amountCents: 100 } as Payment, "pagamento-invalido"],
    ["another form without a name", dueEleven(), { method: "outra", amountCents: 100, forma: { id: "f1", nome: "", tPag: "10" } }, "pagamento-invalido"],
    [
      "another form with an unknown tPag",
      dueEleven(),
      { method: "outra", amountCents: 100, forma: { id: "f1", nome: "VR", tPag: "03" } } as unknown as Payment,
      "pagamento-invalido",
    ],
    ["an unknown method", dueEleven(), { method: "cheque", amountCents: 100 } as unknown as Payment, "pagamento-invalido"],
    ["fiado without customer", dueEleven(), { method: "fiado", amountCents: 100 }, "fiado-sem-cliente"],
    [
      "fiado with a customer typed only by CPF",
      dueEleven({ customer: { id: null, name: null, document: "52998224725" } }),
      { method: "fiado", amountCents: 100 },
      "fiado-sem-cliente",
    ],
    ["crediário without customer before its plan", dueEleven(), { method: "crediario", amountCents: 3000 }, "fiado-sem-cliente"],
    ["crediário without plan", dueEleven({ customer }), { method: "crediario", amountCents: 3000 }, "pagamento-invalido"],
    [
      "a crediário schedule one centavo short",
      dueEleven({ customer }),
      { method: "crediario", amountCents: 3000, crediario: plan(3000, 300, [1100, 1100, 1099]) },
      "pagamento-invalido",
    ],
    [
      "a crediário schedule of a different length",
      dueEleven({ customer }),
      {
        method: "crediario",
        amountCents: 3000,
        crediario: { ...plan(3000, 300, [1100, 1100, 1100]), installments: 4 },
      },
      "pagamento-invalido",
    ],
  ])("%s: %s", (_name, sale, payment, code) => {
    expect(refusal(() => addPayment(deepFreeze(sale), { id: "pay-6", ...payment }))).toBe(code);
  });

  it.each<[string, Payment]>([
    ["fiado", { method: "fiado", amountCents: 2000 }],
    ["crediário", { method: "crediario", amountCents: 3000, crediario: plan(3000, 300, [1100, 1100, 1100]) }],
    ["voucher", { method: "vale", amountCents: 2000, vale: { code: "VALE-ABC234" } }],
    ["another form", { method: "outra", amountCents: 2000, forma: { id: "f1", nome: "VR", tPag: "11" } }],
    ["credit card", { method: "credito", amountCents: 2000, card: { brand: "Elo", installments: 2, parcelCents: 1000 } }],
  ])("accepts a complete %s payment", (_name, payment) => {
    const checks = { now: NOW, voucher: valeABC, credit: roomyCredit };
    expect(addPayment(dueEleven({ customer }), { id: "pay-7", ...payment }, checks).payments).toHaveLength(1);
  });
});
