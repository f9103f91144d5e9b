import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { findProductByCode, productUpsertStatements } from "../data/productStore";
import { isBarcodeCode, quickRegisterProduct } from "./catalogQuickRegister";

const AT = 1_700_000_000_000;
let db: NodeLocalDb;
beforeEach(async () => {
  db = await openTestDb();
});
afterEach(() => db.close());

async function counts() {
  const [p] = await db.select<{ n: number }>("SELECT COUNT(*) AS n FROM product");
  const [o] = await db.select<{ n: number }>("SELECT COUNT(*) AS n FROM outbox");
  return { products: p.n, events: o.n };
}

describe("code classification", () => {
  it.each([
    ["96385074", true],
    ["012345678905", true],
    ["7891000100103", true],
    ["17891000100100", true],
    ["1234567", false],
    ["123456789", false],
    ["123456789012345", false],
    ["12345", false],
    ["ABC-1", false],
    ["7891000100103 ", false],
  ])("%j is a barcode: %s", (code, expected) => {
    expect(isBarcodeCode(code)).toBe(expected);
  });
});

describe("quickRegisterProduct", () => {
  it("registers a barcode, marks it pending and writes its event", async () => {
    const result = await quickRegisterProduct(db, { name: "  Biscoito  ", priceCents: 450, unit: "UN", code: "7891000100103" }, AT, "prod-1");
    expect(result.ok).toBe(true);
    const id = (result as { productId: string }).productId;
    expect(await findProductByCode(db, "7891000100103")).toMatchObject({ id, name: "Biscoito", priceCents: 450, packQuantity: 1 });
    const [row] = await db.select("SELECT internal_code, pending_upload, updated_at, active FROM product WHERE id = ?", [id]);
    expect(row).toEqual({ internal_code: null, pending_upload: 1, updated_at: AT, active: 1 });
    const events = await db.select<{ type: string; payload: string; created_at: number }>("SELECT type, payload, created_at FROM outbox");
    expect(events).toHaveLength(1);
    expect(events[0].type).toBe("product.created");
    expect(events[0].created_at).toBe(AT);
    expect(JSON.parse(events[0].payload)).toEqual({ id, name: "Biscoito", priceCents: 450, unit: "UN", barcodes: ["7891000100103"] });
  });

  it("stores any other code as the internal code, price 0 included", async () => {
    const result = await quickRegisterProduct(db, { name: "Granel", priceCents: 0, unit: "KG", code: "12345" }, AT, "prod-2");
    expect(result.ok).toBe(true);
    expect(await findProductByCode(db, "12345")).toMatchObject({ internalCode: "12345", unit: "KG", priceCents: 0 });
    expect(await db.select("SELECT code FROM product_barcode")).toEqual([]);
    const [event] = await db.select<{ payload: string }>("SELECT payload FROM outbox");
    expect(JSON.parse(event.payload)).toMatchObject({ internalCode: "12345" });
    expect(JSON.parse(event.payload)).not.toHaveProperty("barcodes");
  });

  it.each([
    [{ code: "7891000100104" }, { barcodes: "7891000100104: dígito verificador do código de barras não confere" }],
    [{ code: "ABC-1" }, { internalCode: "código interno: até 14 letras ou números" }],
    [{ code: "ABCDEFGHIJKLMNO" }, { internalCode: "código interno: até 14 letras ou números" }],
    [{ name: "   " }, { name: "nome obrigatório" }],
    [{ name: "x".repeat(121) }, { name: "nome com mais de 120 caracteres" }],
    [{ priceCents: -1 }, { priceCents: "preço inválido" }],
    [{ priceCents: 1.5 }, { priceCents: "preço inválido" }],
    [{ unit: "XX" }, { unit: "unidade inválida" }],
  ])("refuses %j with %j and writes nothing", async (change, errors) => {
    const input = { name: "Produto", priceCents: 100, unit: "UN", code: "12345", ...change };
    expect(await quickRegisterProduct(db, input, AT, "prod-3")).toEqual({ ok: false, errors });
    expect(await counts()).toEqual({ products: 0, events: 0 });
  });

  it("refuses a code already active at the register, but not one of a withdrawn product", async () => {
    await db.batch([
      ...productUpsertStatements({ id: "a", name: "A", priceCents: 1, unit: "UN", active: true, updatedAt: 1, internalCode: "777" }),
      ...productUpsertStatements({
        id: "b",
        name: "B",
        priceCents: 1,
        unit: "UN",
        active: false,
        updatedAt: 1,
        barcodes: [{ code: "96385074", quantity: 1 }],
      }),
    ]);
    expect(await quickRegisterProduct(db, { name: "X", priceCents: 1, unit: "UN", code: "777" }, AT, "prod-4")).toEqual({
      ok: false,
      errors: { code: "código já cadastrado neste caixa" },
    });
    const again = await quickRegisterProduct(db, { name: "Y", priceCents: 1, unit: "UN", code: "96385074" }, AT, "prod-5");
    expect(again.ok).toBe(true);
    expect((await findProductByCode(db, "96385074"))?.name).toBe("Y");
  });
});
