import { afterEach, describe, expect, it } from "vitest";

import { productUpsertStatements } from "./productStore";
import { type CatalogProduct } from "../records/catalogProduct";
import { customerSyncStatements } from "./customerStore";
import {
  catalogPageStatements,
  catalogPageStatementsInSlices,
  coalesceRuns,
  contingencyNextStatement,
  productPageStatements,
  voucherSyncStatements,
} from "./catalogPage";
import { readCatalogPage } from "../records/catalogPage";
import { kvGet, kvPut } from "./kv";
import type { Statement } from "./localDb";
import { outboxStatement } from "./outbox";
import { openTestDb, type NodeLocalDb } from "./testing/nodeLocalDb";

let dbs: NodeLocalDb[] = [];
afterEach(() => {
  dbs.forEach((db) => db.close());
  dbs = [];
});

async function db(): Promise<NodeLocalDb> {
  const opened = await openTestDb();
  dbs.push(opened);
  return opened;
}

/** A small seeded generator, so a failing case can be run again. */
function seeded(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

function randomPage(rand: () => number, size: number): CatalogProduct[] {
  const pick = (n: number) => Math.floor(rand() * n);
  const ids = [...new Set(Array.from({ length: size }, () => `p${pick(size)}`))];
  return ids.map((id) => {
    return {
      id,
      name: `Nome ${pick(1000)}`,
      priceCents: pick(10000),
      unit: "UN",
      active: rand() < 0.9,
      updatedAt: pick(100),
      imageUrl: rand() < 0.5 ? "https://x/y.png" : "ftp://no",
      barcodes: Array.from({ length: pick(3) }, () => ({ code: `c${pick(size)}`, quantity: 1 + pick(3) })), // codes move between products
    };
  });
}

async function tables(target: NodeLocalDb) {
  return {
    product: await target.select("SELECT * FROM product ORDER BY id"),
    barcode: await target.select("SELECT * FROM product_barcode ORDER BY code"),
  };
}

describe("multi-row catalogue statements", () => {
  it.each([1, 2, 3, 4])("leave the tables as the one-product-at-a-time statements do, codes moving between products (seed %i)", async (seed) => {
    const rand = seeded(seed);
    const before = randomPage(rand, 300);
    const page = randomPage(rand, 1200);
    const oneByOne = await db();
    const multiRow = await db();
    for (const target of [oneByOne, multiRow]) await target.batch(before.flatMap(productUpsertStatements));
    await oneByOne.batch(page.flatMap(productUpsertStatements));
    const statements = productPageStatements(page);
    expect(statements.length).toBeLessThan(20);
    await multiRow.batch(statements);
    expect(await tables(multiRow)).toEqual(await tables(oneByOne));
  });

  it("a product that comes twice in a page counts by its last entry", async () => {
    const target = await db();
    const first = { id: "p", name: "Antigo", priceCents: 1, unit: "UN", active: true, updatedAt: 1, barcodes: [{ code: "A", quantity: 1 }] };
    const last = { ...first, name: "Novo", barcodes: [{ code: "B", quantity: 2 }] };
    await target.batch(productPageStatements([first, last]));
    expect(await target.select("SELECT p.name, b.code, b.quantity FROM product p JOIN product_barcode b ON b.product_id = p.id")).toEqual([
      { name: "Novo", code: "B", quantity: 2 },
    ]);
  });

  it("built in slices, a page leaves the tables as built whole: products repeated across slices count by their last entry", async () => {
    const rand = seeded(7);
    const before = randomPage(rand, 300);
    // Ids drawn with repetition: a product comes again in a later slice, with other codes.
    const products = [
      ...randomPage(rand, 1500),
      ...randomPage(rand, 1500),
      { id: "bad", name: "x", priceCents: 1.5, unit: "UN", active: true, updatedAt: 1, barcodes: [] },
    ];
    const page = readCatalogPage({ products, categories: [{ id: "c1", name: "Geral" }], stock: [{ productId: "p1", balanceMilli: 1000 }], cursor: "k9" });
    const instants = { requestedAt: 10, receivedAt: 20 };
    const whole = await db();
    const sliced = await db();
    for (const target of [whole, sliced]) await target.batch(before.flatMap(productUpsertStatements));
    const expected = catalogPageStatements(page, instants);
    await whole.batch(expected.statements);
    let pauses = 0;
    const built = await catalogPageStatementsInSlices(page, instants, async () => void pauses++);
    await sliced.batch(built.statements);
    expect(pauses).toBeGreaterThanOrEqual(3);
    expect({ products: built.products, refused: built.refused.map((r) => r.id) }).toEqual({ products: expected.products, refused: ["bad"] });
    expect(await tables(sliced)).toEqual(await tables(whole));
    const rest =
      "SELECT (SELECT group_concat(key || '=' || value) FROM kv) AS kv, (SELECT count(*) FROM stock) AS stock, (SELECT count(*) FROM category) AS categories";
    expect(await sliced.select(rest)).toEqual(await whole.select(rest));
  });

  it("leaves out exactly the products a single upsert refuses, and stores the others", async () => {
    const sound: CatalogProduct = {
      id: "ok",
      name: "Arroz",
      priceCents: 1250,
      unit: "UN",
      active: true,
      updatedAt: 1,
      barcodes: [{ code: "A", quantity: 12 }],
    };
    const unfit: unknown[] = [
      null,
      { ...sound, id: "" },
      { ...sound, id: undefined },
      { ...sound, id: "frac", priceCents: 12.5 },
      { ...sound, id: "text", priceCents: "12,50" },
      { ...sound, id: "nocode", barcodes: [{ code: "", quantity: 1 }] },
      { ...sound, id: "pack0", barcodes: [{ code: "B", quantity: 0 }] },
      { ...sound, id: "notlist", barcodes: "B" },
      { ...sound, id: "nobarcode", barcodes: [null] },
    ];
    for (const product of unfit) expect(() => productUpsertStatements(product as CatalogProduct)).toThrow();
    const target = await db();
    const built = catalogPageStatements(readCatalogPage({ products: [sound, ...unfit], categories: [], cursor: "k1" }), { requestedAt: 1, receivedAt: 2 });
    expect({ products: built.products, refused: built.refused.length }).toEqual({ products: 1, refused: unfit.length });
    await target.batch(built.statements);
    expect(await target.select("SELECT p.id, b.code FROM product p JOIN product_barcode b ON b.product_id = p.id")).toEqual([{ id: "ok", code: "A" }]);
  });

  it("coalesceRuns merges runs of one SQL text into one statement with rows and keeps every other statement in place", async () => {
    const customers = Array.from({ length: 1100 }, (_, i) => ({ id: `c${i}`, name: `Cliente ${i}`, balanceCents: i }));
    const statements = [...customerSyncStatements(customers), { sql: "SELECT 1" }];
    const merged = coalesceRuns(statements);
    expect(merged.map((s) => [s.sql.slice(0, 20), "rows" in s ? s.rows.length : null])).toEqual([
      ["DELETE FROM customer", null],
      ["INSERT OR REPLACE IN", 1100],
      ["SELECT 1", null],
    ]);
    const a = await db();
    const b = await db();
    await a.batch(statements);
    await b.batch(merged);
    const all = "SELECT * FROM customer ORDER BY id";
    expect(await b.select(all)).toEqual(await a.select(all));
  });
});

describe("voucherSyncStatements", () => {
  it("replaces the table and applies again the vouchers of unsent returns and the debits of unsent sales", async () => {
    const target = await db();
    const sale = (code: string, cents: number) => ({
      payments: [
        { method: "vale", amountCents: cents, vale: { code } },
        { method: "dinheiro", amountCents: 5 },
      ],
    });
    const ret = (code: string) => ({ id: "r", voucher: { code, valueCents: 700, expiresAt: 99 }, customerId: "cu1" });
    const events: Statement[] = [
      outboxStatement("sale.returned", ret("VALE-LOCAL1"), 1),
      outboxStatement("sale.completed", sale("VALE-CLOUD1", 300), 2),
      outboxStatement("sale.completed", sale("VALE-CLOUD1", 200), 3),
      outboxStatement("sale.completed", sale("VALE-LOCAL1", 100), 4),
      outboxStatement("sale.completed", sale("VALE-SMALL1", 900), 5),
      outboxStatement("sale.returned", ret("VALE-SENT01"), 6),
      outboxStatement("sale.completed", sale("VALE-CLOUD2", 50), 7),
    ];
    await target.batch(events);
    // The last two events reached the cloud: its list already counts them.
    await target.execute("UPDATE outbox SET sent_at = 10 WHERE created_at >= 6");
    await target.execute("INSERT INTO outbox (id, type, payload, created_at) VALUES ('zz', 'sale.completed', 'not json', 8)");
    await target.batch(
      voucherSyncStatements([
        { code: "VALE-CLOUD1", balanceCents: 1000, expiresAt: 50 },
        { code: "VALE-CLOUD2", balanceCents: 80, expiresAt: 50, customerId: "cu2" },
        { code: "VALE-SMALL1", balanceCents: 400, expiresAt: 50 },
      ]),
    );
    expect(await target.select("SELECT code, balance_cents, expires_at, customer_id FROM voucher ORDER BY code")).toEqual([
      { code: "VALE-CLOUD1", balance_cents: 500, expires_at: 50, customer_id: null },
      { code: "VALE-CLOUD2", balance_cents: 80, expires_at: 50, customer_id: "cu2" },
      { code: "VALE-LOCAL1", balance_cents: 600, expires_at: 99, customer_id: "cu1" },
      { code: "VALE-SMALL1", balance_cents: 0, expires_at: 50, customer_id: null },
    ]);
  });
});

describe("contingencyNextStatement", () => {
  it.each([
    { stored: { serie: 1, next: 57 }, serie: 1, last: 40, expected: { serie: 1, next: 57 } },
    { stored: { serie: 1, next: 57 }, serie: 1, last: 80, expected: { serie: 1, next: 81 } },
    { stored: { serie: 1, next: 57 }, serie: 2, last: 3, expected: { serie: 2, next: 4 } },
    { stored: null, serie: 1, last: 9, expected: { serie: 1, next: 10 } },
    { stored: "{not json", serie: 1, last: 9, expected: { serie: 1, next: 10 } },
    { stored: 12, serie: 1, last: 9, expected: { serie: 1, next: 10 } },
  ])("stored $stored, series $serie with last number $last gives $expected", async ({ stored, serie, last, expected }) => {
    const target = await db();
    if (stored !== null) await kvPut(target, "contingency_next", typeof stored === "string" ? stored : JSON.stringify(stored));
    await target.batch([contingencyNextStatement(serie, last + 1)]);
    expect(JSON.parse((await kvGet(target, "contingency_next")) ?? "null")).toEqual(expected);
  });
});
