import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { kvGet } from "../data/kv";
import { outboxStatement } from "../data/outbox";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import type { Operator } from "../records/operators";
import { makeLine, makeSale } from "./testing/saleBuilders";
import { checkStock, noStockMessage, noStockReleasedMessage, stockAction, stockBalance, stockPolicy, type StockCheck } from "./stock";
import { STOCK_SYNCED_AT_KEY, stockSyncStatements } from "../data/stockStore";

const T = 1_800_000_000_000;
const cancelled = { reason: "x", by: "op1", authorizedBy: "op1", at: T };

let db: NodeLocalDb;
beforeEach(async () => {
  db = await openTestDb();
  await db.batch(
    stockSyncStatements(
      [
        { productId: "p1", balanceMilli: 5_000 },
        { productId: "kg", balanceMilli: 1_000 },
      ],
      T,
    ),
  );
});
afterEach(() => db.close());

const soldLines = (lines: object[]) => ({ id: "s", lines });
async function event(type: "sale.completed" | "sale.returned", payload: object, sent?: { at: number; error?: string }) {
  await db.batch([outboxStatement(type, payload, T)]);
  if (sent) {
    await db.execute("UPDATE outbox SET sent_at = ?, error = ? WHERE id = (SELECT max(id) FROM outbox)", [sent.at, sent.error ?? null]);
  }
}

describe("stockSyncStatements", () => {
  it("replaces the table and records the request instant", async () => {
    await db.batch(stockSyncStatements([{ productId: "p9", balanceMilli: -250 }], T + 5));
    expect(db.raw.prepare("SELECT product_id, balance_milli FROM stock").all()).toEqual([{ product_id: "p9", balance_milli: -250 }]);
    expect(await kvGet(db, STOCK_SYNCED_AT_KEY)).toBe(String(T + 5));
  });
});

describe("stockBalance", () => {
  it("is null for a product without stock control", async () => {
    expect(await stockBalance(db, "sem-controle")).toBeNull();
  });

  it.each([
    ["nothing moved", [], 5_000],
    ["an unsent sale of 2", [["sale.completed", soldLines([{ productId: "p1", quantity: 2 }])]], 3_000],
    ["an unsent return of 1", [["sale.returned", { items: [{ productId: "p1", quantity: 1 }] }]], 6_000],
    ["a return item without quantity", [["sale.returned", { items: [{ productId: "p1" }] }]], 5_000],
    [
      "cancelled lines and other products",
      [
        [
          "sale.completed",
          soldLines([
            { productId: "p1", quantity: 4, cancelled },
            { productId: "p11", quantity: 1 },
            { productId: "p1", quantity: 1 },
          ]),
        ],
      ],
      4_000,
    ],
    ["a sale sent before the stock list was requested", [["sale.completed", soldLines([{ productId: "p1", quantity: 2 }]), { at: T - 1 }]], 5_000],
    ["a sale sent after the stock list was requested", [["sale.completed", soldLines([{ productId: "p1", quantity: 2 }]), { at: T }]], 3_000],
    ["a sale the cloud rejected", [["sale.completed", soldLines([{ productId: "p1", quantity: 2 }]), { at: T + 1, error: "duplicada" }]], 5_000],
    ["a rejected unsent-time return", [["sale.returned", { items: [{ productId: "p1", quantity: 1 }] }, { at: T + 1, error: "x" }]], 5_000],
  ] as const)("%s", async (_, events, balance) => {
    for (const [type, payload, sent] of events) await event(type, payload, sent);
    expect(await stockBalance(db, "p1")).toBe(balance);
  });

  it.each([
    ["without the list's instant", null],
    ["with an unreadable instant", "ontem"],
  ])("%s every sent sale still counts", async (_, instant) => {
    if (instant === null) await db.execute("DELETE FROM kv WHERE key = ?", [STOCK_SYNCED_AT_KEY]);
    else await db.execute("UPDATE kv SET value = ? WHERE key = ?", [instant, STOCK_SYNCED_AT_KEY]);
    await event("sale.completed", soldLines([{ productId: "p1", quantity: 2 }]), { at: 5 });
    expect(await stockBalance(db, "p1")).toBe(3_000);
  });

  it("counts 0.35 kg as 350 thousandths", async () => {
    await event("sale.completed", soldLines([{ productId: "kg", quantity: 0.35 }]));
    expect(await stockBalance(db, "kg")).toBe(650);
  });

  it("stops counting a sent sale once a later stock list arrives", async () => {
    await event("sale.completed", soldLines([{ productId: "p1", quantity: 2 }]));
    expect(await stockBalance(db, "p1")).toBe(3_000);
    await db.execute("UPDATE outbox SET sent_at = ?", [T + 10]);
    expect(await stockBalance(db, "p1")).toBe(3_000);
    await db.batch(stockSyncStatements([{ productId: "p1", balanceMilli: 3_000 }], T + 20));
    expect(await stockBalance(db, "p1")).toBe(3_000);
    await db.batch(stockSyncStatements([{ productId: "p1", balanceMilli: 4_000 }], T + 30));
    expect(await stockBalance(db, "p1")).toBe(4_000);
  });
});

describe("checkStock", () => {
  const three = makeSale([makeLine({ productId: "p1", quantity: 3 }), makeLine({ productId: "p1", quantity: 9, cancelled })]);

  it.each([
    ["adding 2 to the sale's 3 leaves exactly 0", three, "p1", 2, { ok: true }],
    ["adding 3 to the sale's 3 is short", three, "p1", 3, { ok: false, saldo: 5, regra: "bloquear" }],
    ["a product without stock control", three, "sem-controle", 1_000, { ok: true }],
    ["0.35 kg of 1 kg", makeSale([makeLine({ productId: "kg", unit: "KG", quantity: 0.65 })]), "kg", 0.35, { ok: true }],
    ["0.351 kg of 1 kg", makeSale([makeLine({ productId: "kg", unit: "KG", quantity: 0.65 })]), "kg", 0.351, { ok: false, saldo: 1, regra: "bloquear" }],
  ] as const)("%s", async (_, sale, productId, quantity, check) => {
    expect(await checkStock(db, "bloquear", sale, productId, quantity)).toEqual(check);
  });

  it("gives the balance after unsent sales, before the sale's lines", async () => {
    await event("sale.completed", soldLines([{ productId: "p1", quantity: 2 }]));
    expect(await checkStock(db, "avisar", three, "p1", 1)).toEqual({ ok: false, saldo: 3, regra: "avisar" });
  });
});

describe("policy and messages", () => {
  it.each([
    [{ semEstoque: "autorizar" }, "autorizar"],
    [{ semEstoque: "bloquear" }, "bloquear"],
    [{ semEstoque: "proibir" }, "avisar"],
    [null, "avisar"],
    ["bloquear", "avisar"],
  ])("stockPolicy(%j) is %s", (value, policy) => {
    expect(stockPolicy(value)).toBe(policy);
  });

  it.each([
    ["Café", 5, "bloquear", "Café: sem estoque no sistema (saldo 5). A loja não deixa vender sem estoque — fale com o dono ou o gerente."],
    ["Queijo", 0.35, "avisar", "Estoque do sistema: 0,35. A venda segue e o saldo fica negativo — avise o dono."],
    ["Queijo", -1.2345, "autorizar", "Estoque do sistema: -1,235. A venda segue e o saldo fica negativo — avise o dono."],
  ] as const)("noStockMessage(%s, %d, %s)", (name, saldo, policy, text) => {
    expect(noStockMessage(name, saldo, policy)).toBe(text);
  });

  it("words an authorised sale without stock", () => {
    expect(noStockReleasedMessage("Gabi", "Café")).toBe("Venda sem estoque liberada por Gabi: Café");
  });
});

describe("stockAction", () => {
  const caixa: Operator = { id: "op1", name: "Ana", role: "operador" };
  const gerente: Operator = { id: "g1", name: "Gabi", role: "gerente" };
  const short = (regra: "avisar" | "autorizar" | "bloquear"): StockCheck => ({ ok: false, saldo: 2, regra });
  const warn = "Estoque do sistema: 2. A venda segue e o saldo fica negativo — avise o dono.";

  it.each([
    ["enough stock", { ok: true } as StockCheck, caixa, { kind: "add" }],
    ["avisar", short("avisar"), caixa, { kind: "add", semEstoque: { saldo: 2 }, message: warn }],
    ["bloquear", short("bloquear"), gerente, { kind: "refuse", message: noStockMessage("Café", 2, "bloquear") }],
    ["autorizar, operator may", short("autorizar"), gerente, { kind: "add", semEstoque: { saldo: 2, autorizadoPor: "g1" }, message: warn }],
    ["autorizar, operator may not", short("autorizar"), caixa, { kind: "authorize" }],
  ] as const)("%s", (_, check, operator, action) => {
    expect(stockAction(check, "Café", operator)).toEqual(action);
  });
});
