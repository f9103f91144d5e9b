import { describe, expect, it } from "vitest";
import { applyBenefit, benefitLabel, customerLabel, saleWithBenefit } from "./benefits";
import { type CustomerBenefit } from "../records/customerBenefit";
import { parseFidelidadeSettings } from "./loyalty";
import { saleTotalCents, type Sale } from "./sale";
import { deepFreeze, makeLine, makeSale } from "./testing/saleBuilders";

const NBSP = "\u00a0";
const NOW = 1_800_000_000_000;

function benefit(fields: Partial<CustomerBenefit> = {}): CustomerBenefit {
  return {
    id: "b1",
    role: "indicador",
    tipo: "pct",
    valor: 1000,
    minCompraCents: 0,
    tetoCents: null,
    acumulaPromocao: true,
    expiresAt: NOW + 1,
    ...fields,
  };
}
const redemption = (pontos: number, valor: number) =>
  benefit({ id: `FID-${pontos}`, role: "fidelidade", tipo: "valor", valor, pontos, expiresAt: 9007199254740991 });

const ana = { id: "c1", name: "Ana", document: "52998224725" };
const saleOf = (subtotal: number, fields: Partial<Sale> = {}) => deepFreeze(makeSale([makeLine({ unitPriceCents: subtotal })], { customer: ana, ...fields }));

describe("benefitLabel", () => {
  it.each([
    [benefit({ valor: 1050 }), "10,5% de desconto por indicar"],
    [
      benefit({ role: "indicado", valor: 1000, minCompraCents: 5000, tetoCents: 1500 }),
      `10% de desconto por ser indicado (compra mínima R$${NBSP}50,00, até R$${NBSP}15,00)`,
    ],
    [benefit({ tipo: "valor", valor: 2000, tetoCents: 1000 }), `R$${NBSP}20,00 de desconto por indicar (até R$${NBSP}10,00)`],
    [redemption(1500, 4000), `R$${NBSP}40,00 de desconto por 1.500 pontos`],
  ])("%#", (b, text) => {
    expect(benefitLabel(b)).toBe(text);
  });
});

describe("applyBenefit", () => {
  it.each([
    ["10 % capped at 1,500 on 20,000", benefit({ tetoCents: 1500 }), 20_000, { kind: "valor", value: 1500, by: "indicacao" }, 1500],
    ["10,5 % on 10,000", benefit({ valor: 1050 }), 10_000, { kind: "pct", value: 10.5, by: "indicacao" }, 1050],
    ["a value", benefit({ tipo: "valor", valor: 700 }), 10_000, { kind: "valor", value: 700, by: "indicacao" }, 700],
    ["a value above the subtotal", benefit({ tipo: "valor", valor: 9_000 }), 5_000, { kind: "valor", value: 5_000, by: "indicacao" }, 5_000],
    ["a percentage above 100", benefit({ valor: 15_000 }), 5_000, { kind: "pct", value: 100, by: "indicacao" }, 5_000],
    ["a loyalty redemption", redemption(100, 500), 1_000, { kind: "valor", value: 500, by: "fidelidade" }, 500],
  ] as const)("%s", (_, b, subtotal, discount, cents) => {
    const result = applyBenefit(b, saleOf(subtotal), NOW);
    expect(result).toEqual({ ok: true, discount, cents });
  });

  it("never takes the sale below 0", () => {
    for (const b of [benefit({ valor: 15_000 }), benefit({ tipo: "valor", valor: 9_000 })]) {
      const used = saleWithBenefit(b, saleOf(5_000), NOW, null);
      expect(used.ok && saleTotalCents(used.sale)).toBe(0);
    }
  });

  const promoLine = makeLine({ unitPriceCents: 3_000, promo: { ruleId: "r1", name: "Leve 3", discountCents: 300 } });
  const cancelledPromo = makeLine({
    unitPriceCents: 3_000,
    promo: { ruleId: "r1", name: "Leve 3", discountCents: 300 },
    cancelled: { reason: "x", by: "op", authorizedBy: "op", at: 1 },
  });
  it.each([
    ["expired", benefit({ expiresAt: NOW - 1 }), saleOf(0), "Benefício vencido"],
    ["no items", benefit(), saleOf(0), "Bipe os itens antes de usar o benefício"],
    ["below the minimum", benefit({ minCompraCents: 5_000 }), saleOf(4_999), `Benefício vale em compras a partir de R$${NBSP}50,00`],
    ["with a promotion", benefit({ acumulaPromocao: false }), makeSale([promoLine]), "Este benefício não acumula com promoção"],
    ["after a payment", benefit(), saleOf(1_000, { payments: [{ method: "dinheiro", amountCents: 100 }] }), "Use o benefício antes de lançar os pagamentos"],
    ["a faixa above the purchase", redemption(500, 4_000), saleOf(3_999), "O desconto passa do valor da compra: escolha uma faixa menor"],
  ] as const)("refuses %s", (_, b, sale, motivo) => {
    expect(applyBenefit(b, sale, NOW)).toEqual({ ok: false, motivo });
  });

  it("passes over a cancelled line's promotion", () => {
    const sale = makeSale([cancelledPromo, makeLine({ unitPriceCents: 1_000 })]);
    expect(applyBenefit(benefit({ acumulaPromocao: false }), sale, NOW).ok).toBe(true);
  });

  it("is still valid at its expiry instant", () => {
    expect(applyBenefit(benefit({ expiresAt: NOW }), saleOf(1_000), NOW).ok).toBe(true);
  });
});

describe("saleWithBenefit", () => {
  it("keeps a referral benefit as the sale's beneficio", () => {
    const used = saleWithBenefit(benefit({ tetoCents: 1500 }), saleOf(20_000, { fidelidade: { ganhos: 1 } }), NOW, null);
    expect(used.ok && [used.sale.discount, used.sale.beneficio, used.sale.fidelidade, used.message]).toEqual([
      { kind: "valor", value: 1500, by: "indicacao" },
      { id: "b1", descontoCents: 1500 },
      null,
      `Benefício aplicado: -R$${NBSP}15,00`,
    ]);
  });

  it("keeps a loyalty redemption in fidelidade", () => {
    const mode = parseFidelidadeSettings({ ativo: true, modo: "pontos" });
    const used = saleWithBenefit(redemption(100, 500), saleOf(1_000, { beneficio: { id: "b0", descontoCents: 1 } }), NOW, mode);
    expect(used.ok && [used.sale.discount, used.sale.beneficio, used.sale.fidelidade, used.message]).toEqual([
      { kind: "valor", value: 500, by: "fidelidade" },
      null,
      { resgate: { pontos: 100, descontoCents: 500 } },
      `Resgate de 100 pontos: -R$${NBSP}5,00`,
    ]);
  });

  it("words a cashback redemption", () => {
    const mode = parseFidelidadeSettings({ ativo: true, modo: "cashback", cashbackPct: 2 });
    const used = saleWithBenefit(redemption(800, 800), saleOf(1_000), NOW, mode);
    expect(used.ok && used.message).toBe(`Resgate de R$${NBSP}8,00 de cashback: -R$${NBSP}8,00`);
  });

  it("answers a refusal and leaves the sale alone", () => {
    expect(saleWithBenefit(benefit({ expiresAt: 0 }), saleOf(1_000), NOW, null)).toEqual({ ok: false, motivo: "Benefício vencido" });
  });
});

describe("customerLabel", () => {
  it.each([
    [{ id: "c1", name: "Ana", document: null }, "Ana"],
    [{ id: null, name: null, document: "52998224725" }, "CPF/CNPJ 529.982.247-25"],
    [{ id: "x", name: null, document: null }, "Cliente"],
  ])("reads %j as %s", (customer, label) => {
    expect(customerLabel(customer)).toBe(label);
  });
});
