import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { productUpsertStatements } from "../data/productStore";
import { type CatalogProduct } from "../records/catalogProduct";
import { labelDataByCode, pickLabelBarcode } from "./catalogLabel";

describe("pickLabelBarcode", () => {
  const b = (code: string, quantity = 1) => ({ code, quantity });
  it.each([
    [[b("96385074"), b("7891000100103")], "INT", "7891000100103"],
    [[b("7891000100104"), b("96385074")], "INT", "96385074"],
    [[b("7891000100103", 12), b("96385074")], "INT", "96385074"],
    [[b("7891000100103", 6)], " INT ", "INT"],
    [[b("012345678905")], null, null],
    [[], "   ", null],
    [[b("7891000100103"), b("7896004000077")], null, "7891000100103"],
  ])("%j with %j -> %j", (barcodes, internal, expected) => {
    expect(pickLabelBarcode(barcodes, internal)).toBe(expected);
  });
});

describe("labelDataByCode", () => {
  let db: NodeLocalDb;
  beforeEach(async () => {
    db = await openTestDb();
    const products: CatalogProduct[] = [
      {
        id: "rice",
        name: "Arroz 5 kg",
        internalCode: "ARZ",
        priceCents: 2990,
        unit: "UN",
        active: true,
        updatedAt: 1,
        netContent: 5,
        netContentUnit: "kg",
        barcodes: [
          { code: "7896004000077", quantity: 1 },
          { code: "17896004000074", quantity: 6 },
        ],
      },
      { id: "ham", name: "Presunto", internalCode: "PRES", priceCents: 3990, unit: "KG", active: true, updatedAt: 1, netContent: 0.25, netContentUnit: "kg" },
      { id: "milk", name: "Leite", internalCode: "LT", priceCents: 499, unit: "UN", active: true, updatedAt: 1, netContent: 1.5, netContentUnit: "l" },
    ];
    await db.batch(products.flatMap(productUpsertStatements));
  });
  afterEach(() => db.close());

  it("builds the label of a product found by a trimmed code", async () => {
    expect(await labelDataByCode(db, " 17896004000074 ")).toEqual({
      id: "rice",
      nome: "Arroz 5 kg",
      precoCents: 2990,
      unidade: "UN",
      barras: "7896004000077",
      porMedida: { cents: 598, per: "kg" },
      conteudo: "5 kg",
    });
  });

  it("prints the internal code, a price per measure and a pt-BR content", async () => {
    expect(await labelDataByCode(db, "LT")).toMatchObject({ barras: "LT", porMedida: { cents: 333, per: "l" }, conteudo: "1,5 l" });
    expect(await labelDataByCode(db, "PRES")).toMatchObject({ unidade: "KG", porMedida: null, conteudo: "0,25 kg" });
  });

  it("answers null for a code the catalogue lacks", async () => {
    expect(await labelDataByCode(db, "nothing")).toBeNull();
  });
});
