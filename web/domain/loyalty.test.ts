import { describe, expect, it } from "vitest";
import {
  NEVER_EXPIRES,
  loyaltyAmountText,
  loyaltyEarned,
  loyaltyEligibleCents,
  loyaltyReceiptLines,
  loyaltyRedemptionOptions,
  parseFidelidadeSettings,
  type FidelidadeSettings,
} from "./loyalty";
import type { Payment } from "../records/payment";
import type { Sale } from "./sale";
import { deepFreeze, makeLine, makeSale } from "./testing/saleBuilders";

const NBSP = "\u00a0";
const pontos = parseFidelidadeSettings({ ativo: true })!;
const cashback = (pct: number, extra: object = {}) => parseFidelidadeSettings({ ativo: true, modo: "cashback", cashbackPct: pct, ...extra })!;
const customer = { id: "c1", name: "Ana", document: "52998224725" };

function saleOf(totalCents: number, fields: Partial<Sale> = {}): Sale {
  return deepFreeze(makeSale([makeLine({ unitPriceCents: totalCents })], { customer, ...fields }));
}
const pay = (method: Payment["method"], amountCents: number): Payment => ({ method, amountCents });

describe("loyaltyEarned", () => {
  it.each([
    ["2,599 in points", pontos, saleOf(2_599), 25],
    ["2,599 with 1,000 as fiado", pontos, saleOf(2_599, { payments: [pay("fiado", 1_000), pay("dinheiro", 1_599)] }), 15],
    ["crediário also left out", pontos, saleOf(2_599, { payments: [pay("crediario", 2_599)] }), 0],
    ["2.5 % cashback of 1,999", cashback(2.5), saleOf(1_999), 49],
    ["2.3 % cashback of 3,000", cashback(2.3), saleOf(3_000), 69],
    ["200 cents a point", parseFidelidadeSettings({ ativo: true, centsPorPonto: 200 }), saleOf(999), 4],
    ["no customer", pontos, saleOf(2_599, { customer: null }), 0],
    ["customer typed only by CPF", pontos, saleOf(2_599, { customer: { id: null, name: null, document: "52998224725" } }), 0],
    ["inactive programme", parseFidelidadeSettings({ ativo: "sim" }), saleOf(2_599), 0],
    ["no programme", null, saleOf(2_599), 0],
  ] as const)("%s", (_, settings, sale, earned) => {
    expect(loyaltyEarned(settings, sale)).toBe(earned);
  });

  it("counts the sale discount and never goes below 0", () => {
    expect(loyaltyEligibleCents(saleOf(2_000, { discount: { kind: "valor", value: 500 } }))).toBe(1_500);
    expect(loyaltyEligibleCents(saleOf(1_000, { payments: [pay("fiado", 1_200)] }))).toBe(0);
  });
});

describe("loyaltyAmountText", () => {
  it.each([
    [pontos, 1, "1 ponto"],
    [pontos, -1, "-1 ponto"],
    [pontos, 0, "0 pontos"],
    [pontos, 1_500, "1.500 pontos"],
    [cashback(2), 490, `R$${NBSP}4,90 de cashback`],
  ])("%#: %i", (settings, n, text) => {
    expect(loyaltyAmountText(settings, n)).toBe(text);
  });
});

describe("loyaltyRedemptionOptions", () => {
  const faixas = parseFidelidadeSettings({
    ativo: true,
    faixas: [
      { pontos: 500, descontoCents: 4_000 },
      { pontos: 100, descontoCents: 500 },
      { pontos: 200, descontoCents: 1_200 },
      { pontos: 0, descontoCents: 100 },
      { pontos: 50, descontoCents: 1.5 },
    ],
  })!;

  it("keeps the valid faixas in order of points", () => {
    expect(faixas.faixas).toEqual([
      { pontos: 100, descontoCents: 500 },
      { pontos: 200, descontoCents: 1_200 },
      { pontos: 500, descontoCents: 4_000 },
    ]);
  });

  it.each([
    [
      "balance 300 on 1,000: fitting faixa first",
      faixas,
      300,
      saleOf(1_000),
      [
        [100, 500],
        [200, 1_200],
      ],
    ],
    [
      "balance 600 on 5,000: largest first",
      faixas,
      600,
      saleOf(5_000),
      [
        [500, 4_000],
        [200, 1_200],
        [100, 500],
      ],
    ],
    [
      "balance 600 without a sale",
      faixas,
      600,
      null,
      [
        [500, 4_000],
        [200, 1_200],
        [100, 500],
      ],
    ],
    ["balance 99: nothing", faixas, 99, saleOf(1_000), []],
    ["balance 0: nothing", faixas, 0, saleOf(1_000), []],
    ["cashback 800 below the minimum 1,000", cashback(2, { minResgateCents: 1_000 }), 800, saleOf(5_000), []],
    ["cashback 1,500 on 1,200", cashback(2, { minResgateCents: 1_000 }), 1_500, saleOf(1_200), [[1_200, 1_200]]],
    ["cashback 1,500 without a sale", cashback(2), 1_500, null, [[1_500, 1_500]]],
    ["inactive programme", parseFidelidadeSettings({ faixas: [{ pontos: 1, descontoCents: 1 }] }), 300, null, []],
  ] as const)("%s", (_, settings, balance, sale, expected) => {
    const options = loyaltyRedemptionOptions(settings, balance, sale);
    expect(options.map((o) => [o.pontos, o.valor])).toEqual(expected);
  });

  it("answers redemptions in the benefit form", () => {
    expect(loyaltyRedemptionOptions(faixas, 100, saleOf(1_000))).toEqual([
      {
        id: "FID-100",
        role: "fidelidade",
        tipo: "valor",
        valor: 500,
        minCompraCents: 0,
        tetoCents: null,
        acumulaPromocao: true,
        expiresAt: NEVER_EXPIRES,
        pontos: 100,
      },
    ]);
  });
});

describe("parseFidelidadeSettings", () => {
  it.each([[undefined], [null], ["ativo"], [[1]]])("%j gives no programme", (raw) => {
    expect(parseFidelidadeSettings(raw)).toBeNull();
  });

  it("holds every key to its rule", () => {
    const parsed: FidelidadeSettings | null = parseFidelidadeSettings({
      ativo: 1,
      modo: "milhas",
      centsPorPonto: 2.5,
      cashbackPct: 150,
      validadeDias: 365,
      minResgateCents: -1,
      avisarWhatsApp: 0,
    });
    expect(parsed).toEqual({
      ativo: false,
      modo: "pontos",
      centsPorPonto: 100,
      cashbackPct: 0,
      validadeDias: 365,
      faixas: [],
      minResgateCents: 0,
      avisarWhatsApp: true,
    });
  });
});

describe("loyaltyReceiptLines", () => {
  it.each([
    ["nothing", null, []],
    ["only a balance", { saldo: 120, modo: "pontos" }, []],
    [
      "points redemption, earned and balance",
      { resgate: { pontos: 500, descontoCents: 4_000 }, ganhos: 25, saldo: 1_525, modo: "pontos" },
      [
        ["Resgate 500 pontos", `-R$${NBSP}40,00`],
        ["Pontos nesta compra", "25"],
        ["Saldo de pontos", "1.525"],
      ],
    ],
    ["points without a mode", { ganhos: 1 }, [["Pontos nesta compra", "1"]]],
    [
      "cashback",
      { resgate: { pontos: 300, descontoCents: 300 }, ganhos: 49, saldo: 149, modo: "cashback" },
      [
        ["Cashback usado", `-R$${NBSP}3,00`],
        ["Cashback nesta compra", `R$${NBSP}0,49`],
        ["Saldo de cashback", `R$${NBSP}1,49`],
      ],
    ],
  ] as const)("%s", (_, fidelidade, lines) => {
    expect(loyaltyReceiptLines(fidelidade).map((l) => [l.label, l.value])).toEqual(lines);
  });
});
