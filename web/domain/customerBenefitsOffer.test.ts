import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { outboxStatement } from "../data/outbox";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { type CustomerBenefit } from "../records/customerBenefit";
import { customerBenefitsOffer } from "./customerBenefitsOffer";
import { customerSyncStatements } from "../data/customerStore";
import { parseFidelidadeSettings } from "./loyalty";
import { makeLine, makeSale } from "./testing/saleBuilders";

const NOW = 1_800_000_000_000;
const referral = (id: string, expiresAt: number): CustomerBenefit => ({
  id,
  role: "indicador",
  tipo: "valor",
  valor: 500,
  minCompraCents: 0,
  tetoCents: null,
  acumulaPromocao: true,
  expiresAt,
});
const programme = parseFidelidadeSettings({
  ativo: true,
  faixas: [
    { pontos: 100, descontoCents: 500 },
    { pontos: 400, descontoCents: 3_000 },
  ],
});
const sale = makeSale([makeLine({ unitPriceCents: 2_000 })], { customer: { id: "c1", name: "Ana", document: null } });

let db: NodeLocalDb;
beforeEach(async () => {
  db = await openTestDb();
  await db.batch(
    customerSyncStatements([{ id: "c1", name: "Ana", balanceCents: 0, loyaltyPoints: 350, benefits: [referral("old", NOW - 1), referral("new", NOW + 1)] }]),
  );
  await db.batch([outboxStatement("sale.completed", { customer: { id: "c1" }, fidelidade: { ganhos: 60 } }, NOW)]);
});
afterEach(() => db.close());

describe("customerBenefitsOffer", () => {
  it("lists valid referral benefits, then what the balance with unsent sales redeems (fitting faixas first)", async () => {
    const offer = await customerBenefitsOffer(db, "c1", programme, sale, NOW);
    expect(offer?.benefits.map((b) => b.id)).toEqual(["new", "FID-100", "FID-400"]);
    expect(offer?.balanceText).toBe("410 pontos");
  });

  it("has no balance text without a programme", async () => {
    const offer = await customerBenefitsOffer(db, "c1", null, sale, NOW);
    expect([offer?.benefits.map((b) => b.id), offer?.balanceText]).toEqual([["new"], null]);
  });

  it("leaves out what the same customer's held sales carry: their benefit and their redeemed points", async () => {
    const held = [
      { ...sale, beneficio: { id: "new", descontoCents: 500 } },
      { ...sale, fidelidade: { resgate: { pontos: 100, descontoCents: 500 } } },
      { ...sale, customer: { id: "c2", name: "Bia", document: null }, fidelidade: { resgate: { pontos: 300, descontoCents: 500 } } },
    ];
    const offer = await customerBenefitsOffer(db, "c1", programme, sale, NOW, held);
    expect([offer?.benefits.map((b) => b.id), offer?.balanceText]).toEqual([["FID-100"], "310 pontos"]);
  });

  it("answers null for a customer not on this register", async () => {
    expect(await customerBenefitsOffer(db, "zz", programme, sale, NOW)).toBeNull();
  });
});
