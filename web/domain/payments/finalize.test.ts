import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { openCash } from "../cash";
import { SaleError, type Sale } from "../sale";
import { deepFreeze, makeLine, makeSale } from "../testing/saleBuilders";
import { addPayment } from "./addPayment";
import { finalizeSaleStatements } from "./finalize";
import type { FinalizeContext, Payment } from "../../records/payment";

const T0 = 1_780_000_000_000;
const SALE_ID = "0199a3b4-c5d6-7e8f-9a0b-1c2d3e4f5a6b";
const cash = (amountCents: number): Payment => ({ method: "dinheiro", amountCents });
const card = (amountCents: number): Payment => ({ method: "credito", amountCents, card: { brand: "Visa" } });
const pix = (amountCents: number): Payment => ({
  method: "pix",
  amountCents,
  pix: { keyId: "k1", key: "loja@x", txid: "t", brCode: "000201", status: "pendente_conferencia", confirmedBy: "op1" },
});
const vale = (amountCents: number, code = "VALE-ABC234"): Payment => ({ method: "vale", amountCents, vale: { code } });

let db: NodeLocalDb;
let ctx: FinalizeContext;
beforeEach(async () => {
  db = await openTestDb();
  const session = await openCash(db, { terminalId: "term-1", storeId: "store-1" }, { id: "op1", name: "Ana", role: "operador" }, 10000, T0);
  ctx = { operatorId: "op1", terminalId: "term-1", storeId: "store-1", cashSessionId: session.id, at: T0 + 60_000, cashMovementId: "mov-sale" };
  db.raw.prepare("DELETE FROM outbox").run();
  db.raw.prepare("INSERT INTO voucher (code, balance_cents, expires_at, customer_id) VALUES (?, ?, ?, NULL)").run("VALE-ABC234", 3000, T0 + 1e9);
});
afterEach(() => db.close());

const voucherChecks = { now: T0, voucher: { code: "VALE-ABC234", balanceCents: 3000, expiresAt: T0 + 1e9, customerId: null } };

/** A sale of 10,000 with a 10 % service fee (11,000 due) and the payments. */
function dueEleven(...payments: Payment[]): Sale {
  const sale = makeSale([makeLine({ unitPriceCents: 10000 })], { id: SALE_ID, serviceFee: { pct: 10 } });
  return deepFreeze(payments.reduce((s, p) => addPayment(s, { id: "pay-1", ...p }, voucherChecks), sale));
}

function rows<T>(sql: string): T[] {
  return db.raw.prepare(sql).all() as T[];
}

function state() {
  return {
    records: rows<{ id: string; status: string; payload: string; created_at: number }>("SELECT * FROM sale_record"),
    events: rows<{ type: string; payload: string; created_at: number }>("SELECT type, payload, created_at FROM outbox ORDER BY id"),
    sales: rows<{ type: string; amount_cents: number; reason: string }>(
      "SELECT type, amount_cents, reason FROM cash_movement WHERE type = 'venda_dinheiro' ORDER BY id",
    ),
    vouchers: rows<{ code: string; balance_cents: number }>("SELECT code, balance_cents FROM voucher ORDER BY code"),
  };
}

async function finalize(sale: Sale) {
  await db.batch(finalizeSaleStatements(sale, ctx));
  return state();
}

describe("finalizeSaleStatements", () => {
  it("records the sale, its event and the cash kept for cash 5,000 + card 6,000", async () => {
    const sale = dueEleven(cash(5000), card(6000));
    const { records, events, sales } = await finalize(sale);
    expect(records).toHaveLength(1);
    const record = JSON.parse(records[0].payload) as Record<string, unknown>;
    expect([records[0].id, records[0].status, records[0].created_at]).toEqual([SALE_ID, "finalizada", T0 + 60_000]);
    // The sale as it was, with who, where and when it was completed and its totals.
    expect(record).toEqual({
      ...JSON.parse(JSON.stringify(sale)),
      status: "finalizada",
      operatorId: "op1",
      terminalId: "term-1",
      storeId: "store-1",
      cashSessionId: ctx.cashSessionId,
      completedAt: T0 + 60_000,
      totalCents: 10000,
      serviceFeeCents: 1000,
      discountCents: 0,
      changeCents: 0,
    });
    expect(events.map((e) => e.type)).toEqual(["sale.completed", "cash.movement"]);
    expect(events[0].payload).toBe(records[0].payload);
    expect(sales).toEqual([{ type: "venda_dinheiro", amount_cents: 5000, reason: SALE_ID }]);
    expect(JSON.parse(events[1].payload)).toEqual({
      id: "mov-sale",
      sessionId: ctx.cashSessionId,
      type: "venda_dinheiro",
      amountCents: 5000,
      reason: SALE_ID,
      operatorId: "op1",
      at: T0 + 60_000,
      terminalId: "term-1",
      storeId: "store-1",
    });
  });

  it.each<[string, Payment[], number, number]>([
    ["cash 12,000", [cash(12000)], 1000, 11000],
    ["card 6,000 then cash 10,000", [card(6000), cash(10000)], 5000, 5000],
    ["PIX 9,000 then cash 3,000", [pix(9000), cash(3000)], 1000, 2000],
    ["card 11,000", [card(11000)], 0, 0],
  ])("%s: change %i, cash kept %i", async (_name, payments, change, kept) => {
    const { records, sales } = await finalize(dueEleven(...payments));
    expect(JSON.parse(records[0].payload).changeCents).toBe(change);
    expect(sales.map((m) => m.amount_cents)).toEqual(kept > 0 ? [kept] : []);
  });

  it("finalises a sale of total 0 without payments and without a cash movement", async () => {
    const sale = deepFreeze(makeSale([makeLine()], { id: SALE_ID, discount: { kind: "pct", value: 100 } }));
    const { records, events, sales } = await finalize(sale);
    expect(JSON.parse(records[0].payload)).toMatchObject({ totalCents: 0, discountCents: 500, changeCents: 0 });
    expect(events.map((e) => e.type)).toEqual(["sale.completed"]);
    expect(sales).toEqual([]);
  });

  it.each([
    ["taken off", null, "fiado-sem-cliente"],
    ["changed to another", { id: "c2", name: "Bia", document: null }, "fiado-outro-cliente"],
    ["changed to a CPF only", { id: null, name: null, document: "52998224725" }, "fiado-sem-cliente"],
  ])("refuses a fiado whose customer was %s after the payment", (_name, customer, code) => {
    const credit = { limit: 1e6, balance: 0, pending: 0, available: 1e6 };
    const sale = makeSale([makeLine({ unitPriceCents: 10000 })], { id: SALE_ID, customer: { id: "c1", name: "Ana", document: null } });
    const paid = addPayment(sale, { id: "pay-2", method: "fiado", amountCents: 10000 }, { now: T0, credit });
    expect(paid.payments?.[0]).toMatchObject({ customerId: "c1" });
    expect(() => finalizeSaleStatements({ ...paid, customer: customer }, ctx)).toThrow(expect.objectContaining({ code }));
  });

  it("debits each voucher payment in payment order", async () => {
    const sale = dueEleven(vale(2000), vale(1000), cash(8000));
    const statements = finalizeSaleStatements(sale, ctx);
    expect(statements.filter((s) => s.sql.startsWith("UPDATE voucher")).map((s) => s.params?.slice(0, 2))).toEqual([
      [2000, "VALE-ABC234"],
      [1000, "VALE-ABC234"],
    ]);
    await db.batch(statements);
    expect(state().vouchers).toEqual([{ code: "VALE-ABC234", balance_cents: 0 }]);
  });

  it.each<[string, Sale, string]>([
    ["no active line", makeSale([]), "venda-vazia"],
    ["something missing", dueEleven(card(6000)), "falta-pagar"],
    // Built by hand: addPayment never lets a card pass what is missing.
    ["change with no cash to give it from", { ...dueEleven(), payments: [card(12000)] }, "pagamento-acima"],
    ["change above the cash paid", { ...dueEleven(), payments: [card(11500), cash(200)] }, "pagamento-acima"],
  ])("refuses a sale with %s", (_name, sale, code) => {
    let thrown: unknown = null;
    try {
      finalizeSaleStatements(sale, ctx);
    } catch (error) {
      thrown = error;
    }
    expect(thrown).toBeInstanceOf(SaleError);
    expect((thrown as SaleError).code).toBe(code);
  });

  it("writes nothing when the batch's last statement fails", async () => {
    const before = state();
    db.raw.exec("CREATE TRIGGER test_fail BEFORE INSERT ON outbox WHEN NEW.type = 'cash.movement' " + "BEGIN SELECT RAISE(ABORT, 'falha de teste'); END");
    await expect(finalize(dueEleven(vale(2000), cash(9000)))).rejects.toBe("falha de teste");
    expect(state()).toEqual(before);
  });

  it("fails a second finalisation of the same sale on the record's key, writing nothing", async () => {
    const sale = dueEleven(vale(1000), cash(10000));
    const first = await finalize(sale);
    await expect(finalize(sale)).rejects.toMatch(/UNIQUE constraint failed: sale_record.id/);
    expect(state()).toEqual(first);
  });

  it.each([["UPDATE sale_record SET status = 'cancelada'"], ["DELETE FROM sale_record"]])("keeps the record immutable: %s", async (sql) => {
    const { records } = await finalize(dueEleven(cash(11000)));
    await expect(db.execute(sql)).rejects.toBe("sale_record é imutável");
    expect(state().records).toEqual(records);
  });
});
