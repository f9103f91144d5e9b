import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { voucherSyncStatements } from "../../data/catalogPage";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { isVoucherShortfall, voucherDebitStatements } from "../../data/voucherStore";
import { ReturnNotPairedError } from "../../sync/apiError";
import type { RemoteSale } from "../../records/cloudRecords";
import { openCash, readOpenCashSession, cashMovementStatements, expectedCash } from "../cash";
import { addPayment, finalizeSaleStatements, readPaymentChecks, type Payment } from "../payments";
import type { Sale, SaleLine } from "../sale";
import { makeLine, makeSale } from "../testing/saleBuilders";
import {
  ReturnError,
  checkVoucher,
  findSalesForReturn,
  freshVoucherCode,
  normalizeSaleNumber,
  returnLineValue,
  returnRefusal,
  returnStatements,
  returnedItemCount,
  voucherCode,
  voucherValidityDays,
  type ReturnableSale,
  type SaleReturn,
} from ".";

const T0 = 1_780_000_000_000;
const context = { terminalId: "term-1", storeId: "store-1" };
const operador = { id: "op1", name: "Ana", role: "operador" };

let db: NodeLocalDb;
beforeEach(async () => {
  db = await openTestDb();
});
afterEach(() => db.close());

function rows<T>(sql: string): T[] {
  return db.raw.prepare(sql).all() as T[];
}

function counts() {
  const n = (table: string) => (db.raw.prepare(`SELECT COUNT(*) AS n FROM ${table}`).get() as { n: number }).n;
  return { sale_return: n("sale_return"), voucher: n("voucher"), cash_movement: n("cash_movement"), outbox: n("outbox") };
}

/** A finalised sale recorded through the finalisation, in the open session. */
async function recordSale(id: string, lines: SaleLine[], payments: Payment[], at: number, fields: Partial<Sale> = {}) {
  const session = (await readOpenCashSession(db)) ?? (await openCash(db, context, operador, 10000, T0));
  let sale = makeSale(lines, { id, ...fields });
  for (const payment of payments) sale = addPayment(sale, { id: "pay-1", ...payment }, await readPaymentChecks(db, sale, payment, at));
  await db.batch(finalizeSaleStatements(sale, { cashMovementId: `mov-${sale.id}`, operatorId: "op1", ...context, cashSessionId: session.id, at }));
  return JSON.parse((db.raw.prepare("SELECT payload FROM sale_record WHERE id = ?").get(id) as { payload: string }).payload) as Sale;
}

const cash = (amountCents: number): Payment => ({ method: "dinheiro", amountCents });

describe("normalizeSaleNumber", () => {
  it.each([
    ["venda 0199A3B4", "0199a3b4"],
    ["  Venda 0199a3b4-c5d6 ", "0199a3b4-c5d6"],
    ["VENDA:0199a3b4-c5d6-7e8f-9a0b-1c2d3e4f5a6b", "0199a3b4-c5d6-7e8f-9a0b-1c2d3e4f5a6b"],
    ["0199a3b4", "0199a3b4"],
    ["0199a3b", null],
    ["0199a3b4%", null],
    ["0199a3b4_", null],
    ["xyz0199a3b4", null],
    ["0199a3b4-c5d6-7e8f-9a0b-1c2d3e4f5a6b-0", null],
  ])("%j -> %j", (typed, number) => {
    expect(normalizeSaleNumber(typed)).toBe(number);
  });
});

describe("findSalesForReturn", () => {
  const ID_A = "0199a3b4-0000-7000-8000-00000000000a";
  const ID_B = "0199a3b4-0000-7000-8000-00000000000b";
  const ID_R = "0199a3b4-0000-7000-8000-0000000000ff";

  async function twoLocal() {
    const line = makeLine({ lineId: "l1", unitPriceCents: 1000, quantity: 3 });
    await recordSale(ID_A, [line], [cash(3000)], T0 + 10);
    await recordSale(ID_B, [line], [cash(3000)], T0 + 20);
  }

  function remote(sale: Partial<Sale>, returns: RemoteSale["returns"] = []): RemoteSale<unknown> {
    return {
      sale: { id: ID_R, lines: [makeLine({ lineId: "r1", quantity: 2 })], status: "finalizada", completedAt: T0 + 30, ...sale },
      returns,
    };
  }

  it("finds local sales by the number after 'venda', newest first, and asks the cloud with the normalised number", async () => {
    await twoLocal();
    const lookup = vi.fn(async () => []);
    const found = await findSalesForReturn(db, "venda 0199A3B4", lookup);
    expect(lookup).toHaveBeenCalledWith("0199a3b4");
    expect(found.map((f) => [f.sale.id, f.remota])).toEqual([
      [ID_B, false],
      [ID_A, false],
    ]);
  });

  it("merges the cloud's sales that are not here, and counts a return known to both once", async () => {
    await twoLocal();
    const sale = await recordSale("0199a3b4-0000-7000-8000-0000000000cc", [makeLine({ lineId: "c1", quantity: 5 })], [cash(2500)], T0 + 40);
    const localReturn = {
      id: "ret-1",
      saleId: sale.id,
      items: [{ lineId: "c1", quantity: 1 }],
    };
    db.raw
      .prepare("INSERT INTO sale_return (id, sale_id, payload, created_at) VALUES (?, ?, ?, ?)")
      .run("ret-1", sale.id, JSON.stringify(localReturn), T0 + 50);
    const lookup = async () => [
      remote({}, [{ id: "ret-9", items: [{ lineId: "r1", quantity: 1 }] }]),
      // The cloud also knows the local sale, with the return made here and one made elsewhere.
      {
        sale,
        returns: [
          { id: "ret-1", items: [{ lineId: "c1", quantity: 1 }] },
          { id: "ret-2", items: [{ lineId: "c1", quantity: 2 }] },
        ],
      },
      // Answers that are not usable sales are left out.
      { sale: { id: "ffffffff-0000", lines: [] }, returns: [] },
      { sale: { id: "0199a3b4-dead", lines: [], status: "cancelada" }, returns: [] },
      { sale: null, returns: [] },
    ];
    const found = await findSalesForReturn(db, "0199a3b4", lookup);
    expect(found.map((f) => [f.sale.id, f.remota, f.devolvido])).toEqual([
      [sale.id, false, { c1: 3 }],
      [ID_R, true, { r1: 1 }],
      [ID_B, false, {}],
      [ID_A, false, {}],
    ]);
  });

  it.each<[string, boolean, (() => Promise<RemoteSale<unknown>[]>) | undefined, string]>([
    ["a number of 7 digits", false, undefined, 'Digite o número da venda que está no cupom: ao menos 8 letras e números, como em "Venda 0199a3b4-c5d6"'],
    ["nothing here and no lookup", false, undefined, "Venda não encontrada neste caixa"],
    ["nothing here and not paired", false, async () => Promise.reject(new ReturnNotPairedError()), "Venda não encontrada neste caixa"],
    [
      "nothing here and no network",
      false,
      async () => Promise.reject(new TypeError("Failed to fetch")),
      "Venda não encontrada neste caixa e sem internet para procurar nas outras: tente de novo quando a conexão voltar",
    ],
    ["nothing here nor in the cloud", false, async () => [], "Venda não encontrada neste caixa nem no servidor"],
  ])("refuses %s", async (name, _local, lookup, text) => {
    const typed = name.startsWith("a number") ? "0199a3b" : "0199a3b4";
    await expect(findSalesForReturn(db, typed, lookup)).rejects.toEqual(new ReturnError(text));
  });

  it("ignores a failed cloud lookup when the sale is here", async () => {
    await twoLocal();
    const found = await findSalesForReturn(db, "0199a3b4", async () => Promise.reject(new TypeError("offline")));
    expect(found).toHaveLength(2);
  });
});

describe("returnLineValue and returnRefusal", () => {
  // R$ 100,00 of lines with a R$ 10,00 sale discount.
  const l40 = makeLine({ lineId: "a", unitPriceCents: 1000, quantity: 4 });
  const l60 = makeLine({ lineId: "b", unitPriceCents: 6000, quantity: 1 });
  const gone = makeLine({ lineId: "c", unitPriceCents: 9900, cancelled: { reason: "x", by: "op1", authorizedBy: "op1", at: T0 } });
  const sale = makeSale([l40, l60, gone], { discount: { kind: "valor", value: 1000 }, serviceFee: { pct: 10 } });

  it.each<[string, SaleLine, number, number, number]>([
    ["a line worth R$ 40,00 refunds R$ 36,00", l40, 4, 0, 3600],
    ["one of its four units", l40, 1, 0, 900],
    ["a cancelled line", gone, 1, 0, 0],
    ["a quantity of 0", l40, 0, 0, 0],
    ["the rest after three units", l40, 1, 3, 900],
  ])("%s", (_name, line, q, before, cents) => {
    expect(returnLineValue(sale, line, q, before)).toBe(cents);
  });

  it("parts of a line never add up to more than the line was paid", () => {
    const three = makeLine({ lineId: "t", unitPriceCents: 67, quantity: 3, totalCents: 200 });
    const s = makeSale([three]);
    const parts = [0, 1, 2].map((before) => returnLineValue(s, three, 1, before));
    expect(parts).toEqual([67, 66, 67]);
    expect(parts.reduce((a, b) => a + b)).toBe(200);
  });

  it("weighs a partial quantity of a weighed line", () => {
    const meat = makeLine({ lineId: "k", unit: "KG", unitPriceCents: 4990, quantity: 1.234, totalCents: 6158 });
    expect(returnLineValue(makeSale([meat]), meat, 0.5)).toBe(2495);
  });

  it.each([
    ["fiado", "Venda no fiado ou no crediário: a troca é feita no painel"],
    ["crediario", "Venda no fiado ou no crediário: a troca é feita no painel"],
    ["dinheiro", null],
  ])("a sale paid partly with %s: %j", (method, text) => {
    expect(returnRefusal(makeSale([l40], { payments: [cash(100), { method, amountCents: 100 } as Payment] }))).toBe(text);
  });

  it.each([
    ["two cans of one line", [["UN", 2]], 2],
    [
      "one shirt and a weighed cheese",
      [
        ["UN", 1],
        ["KG", 0.75],
      ],
      2,
    ],
    [
      "two weighed lines",
      [
        ["KG", 1.5],
        ["KG", 0.2],
      ],
      2,
    ],
  ] as const)("counts %s as the customer does", (_name, items, count) => {
    const returned = items.map(([unit, quantity], i) => ({ lineId: `l${i}`, productId: "p", name: "x", unit, quantity, valueCents: 100 }));
    expect(returnedItemCount(returned)).toBe(count);
  });
});

describe("voucher codes and validity", () => {
  it("draws 6 characters of the 31, without bias: bytes from 248 up are drawn again", () => {
    const queue = [255, 248, 0, 30, 31, 247, 100, 62];
    const random = (bytes: Uint8Array) => {
      bytes.fill(0);
      bytes.set(queue.splice(0, bytes.length));
      return bytes;
    };
    // 0 -> "2", 30 -> "Z", 31 -> "2", 247 (= 7 x 31 + 30) -> "Z", 100 (= 3 x 31 + 7) -> "9", 62 -> "2"
    expect(voucherCode(random)).toBe("VALE-2Z2Z92");
  });

  it("makes codes of 11 characters from the alphabet with the platform's random source", () => {
    for (let i = 0; i < 50; i++) expect(voucherCode()).toMatch(/^VALE-[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{6}$/);
  });

  it("draws again a code the table already holds", async () => {
    db.raw.prepare("INSERT INTO voucher VALUES ('VALE-222222', 100, 0, NULL)").run();
    const draws = [0, 1];
    const random = (bytes: Uint8Array) => bytes.fill(draws.shift() ?? 2);
    expect(await freshVoucherCode(db, random)).toBe("VALE-333333");
  });

  it.each<[unknown, number]>([
    [{ valeDias: 30 }, 30],
    [{ valeDias: 730 }, 730],
    [{ valeDias: 731 }, 90],
    [{ valeDias: 0 }, 90],
    [{ valeDias: 1.5 }, 90],
    [{ valeDias: "30" }, 90],
    [null, 90],
  ])("validity of %j is %i days", (trocas, days) => {
    expect(voucherValidityDays(trocas)).toBe(days);
  });
});

describe("checkVoucher", () => {
  beforeEach(() => {
    const add = db.raw.prepare("INSERT INTO voucher VALUES (?, ?, ?, NULL)");
    add.run("VALE-ABC234", 2500, T0);
    add.run("VALE-ZERO22", 0, T0 + 1000);
    add.run("VALE-OLD222", 0, T0 - 1);
  });

  it.each([
    ["vale-abc234", T0, { code: "VALE-ABC234", saldoCents: 2500, expiresAt: T0 }],
    [" abc234 ", T0, { code: "VALE-ABC234", saldoCents: 2500, expiresAt: T0 }],
    ["VALE-ABC234", T0 + 1, { erro: "Vale vencido" }],
    ["VALE-ZERO22", T0, { erro: "Vale sem saldo" }],
    ["VALE-OLD222", T0, { erro: "Vale vencido" }],
    ["VALE-NONE22", T0, { erro: "Vale não encontrado (sincronize o caixa se ele foi feito em outro)" }],
  ])("%j at %i", async (text, now, answer) => {
    expect(await checkVoucher(db, text, now)).toEqual(answer);
  });
});

describe("voucher debits and the cloud's list", () => {
  const vale = (amountCents: number, code = "VALE-ABC234"): Payment => ({ method: "vale", amountCents, vale: { code } });

  beforeEach(() => {
    db.raw.prepare("INSERT INTO voucher VALUES ('VALE-ABC234', 3000, ?, NULL)").run(T0);
  });

  const balance = () => rows<{ balance_cents: number }>("SELECT balance_cents FROM voucher")[0]?.balance_cents;
  /** The guarded debits the finalisation batch carries for the sale's voucher payments. */
  const debits = (payments: Payment[]) => payments.filter((p) => p.method === "vale").flatMap((p) => voucherDebitStatements(p.vale!.code, p.amountCents, T0));

  it("spends up to the whole balance, two payments of one voucher one after the other", async () => {
    await db.batch(debits([vale(1000), cash(500), vale(2000)]));
    expect(balance()).toBe(0);
  });

  it.each([
    ["above the balance", [vale(3001)]],
    ["two payments above it together", [vale(2000), vale(1001)]],
    ["an unknown voucher", [vale(10, "VALE-NONE22")]],
  ])("refuses a debit %s with nothing written", async (_name, payments) => {
    const before = counts();
    const statements = [{ sql: "INSERT INTO kv (key, value) VALUES ('marca', 'x')" }, ...debits(payments)];
    const failure = await db.batch(statements).catch((error: unknown) => error);
    expect(isVoucherShortfall(failure)).toBe(true);
    expect([balance(), counts(), rows("SELECT * FROM kv WHERE key = 'marca'")]).toEqual([3000, before, []]);
  });
});

describe("returnStatements", () => {
  const SALE = "0199a3b4-0000-7000-8000-000000000001";
  let returnable: ReturnableSale;

  beforeEach(async () => {
    const lines = [makeLine({ lineId: "a", unitPriceCents: 1000, quantity: 4 }), makeLine({ lineId: "b", unitPriceCents: 6000 })];
    await recordSale(SALE, lines, [cash(9000)], T0 + 10, {
      discount: { kind: "valor", value: 1000 },
      customer: { id: "cli-1", name: "Cli", document: null },
    });
    [returnable] = await findSalesForReturn(db, SALE);
    db.raw.prepare("DELETE FROM outbox").run();
  });

  function aReturn(fields: Partial<SaleReturn> = {}): SaleReturn {
    return {
      id: "ret-1",
      saleId: SALE,
      items: [{ lineId: "a", productId: "p1", name: "Produto", unit: "UN", quantity: 2, valueCents: 1800 }],
      totalCents: 1800,
      destino: "vale",
      voucher: { code: "VALE-ABC234", valueCents: 1800, expiresAt: T0 + 90 * 86_400_000 },
      customerId: "cli-1",
      reason: "Defeito",
      by: "op1",
      authorizedBy: "op1",
      at: T0 + 100,
      cashSessionId: null,
      terminalId: "term-1",
      storeId: "store-1",
      ...fields,
    };
  }

  it("records a voucher return: the row, sale.returned, the audit event and the voucher", async () => {
    await db.batch(returnStatements(aReturn(), returnable, "mov-ret-1"));
    const events = rows<{ type: string; payload: string; created_at: number }>("SELECT type, payload, created_at FROM outbox ORDER BY id");
    expect(events.map((e) => [e.type, e.created_at])).toEqual([
      ["sale.returned", T0 + 100],
      ["audit.event", T0 + 100],
    ]);
    expect(JSON.parse(events[0].payload)).toEqual(aReturn());
    expect(Object.entries(JSON.parse(events[1].payload))).toEqual([
      ["action", "venda.devolucao"],
      ["actorType", "usuario"],
      ["actorId", "op1"],
      ["authorizedBy", "op1"],
      ["terminalId", "term-1"],
      ["storeId", "store-1"],
      ["entityType", "sale"],
      ["entityId", SALE],
      ["data", { motivo: "Defeito", destino: "vale", totalCents: 1800, itens: ["2 UN Produto"] }],
      ["occurredAt", T0 + 100],
    ]);
    expect(rows("SELECT * FROM voucher")).toEqual([{ code: "VALE-ABC234", balance_cents: 1800, expires_at: T0 + 90 * 86_400_000, customer_id: "cli-1" }]);
    expect(rows("SELECT id, sale_id, created_at FROM sale_return")).toEqual([{ id: "ret-1", sale_id: SALE, created_at: T0 + 100 }]);
  });

  it("a pull's voucher list keeps the voucher of an unsent return and the debit of an unsent sale", async () => {
    await db.batch(returnStatements(aReturn(), returnable, "mov-ret-2"));
    const spend = [makeLine({ lineId: "x", unitPriceCents: 500 })];
    await recordSale("0199a3b4-0000-7000-8000-000000000002", spend, [{ method: "vale", amountCents: 500, vale: { code: "VALE-ABC234" } }], T0 + 200);
    // The cloud knows another voucher only; neither event has reached it.
    await db.batch(voucherSyncStatements([{ code: "VALE-CLD234", balanceCents: 700, expiresAt: T0 + 5 }]));
    expect(rows("SELECT * FROM voucher ORDER BY code")).toEqual([
      { code: "VALE-ABC234", balance_cents: 1300, expires_at: T0 + 90 * 86_400_000, customer_id: "cli-1" },
      { code: "VALE-CLD234", balance_cents: 700, expires_at: T0 + 5, customer_id: null },
    ]);
    // Once both are sent, the cloud's list is the whole truth.
    db.raw.prepare("UPDATE outbox SET sent_at = ?").run(T0 + 300);
    await db.batch(voucherSyncStatements([{ code: "VALE-ABC234", balanceCents: 1300, expiresAt: T0 + 9 }]));
    expect(rows("SELECT code, balance_cents, expires_at FROM voucher")).toEqual([{ code: "VALE-ABC234", balance_cents: 1300, expires_at: T0 + 9 }]);
  });

  it("refunds cash from the open session as a devolução that lowers the expected cash", async () => {
    const session = (await readOpenCashSession(db))!;
    const before = expectedCash(session);
    await db.batch(returnStatements(aReturn({ destino: "dinheiro", voucher: null, cashSessionId: session.id }), returnable, "mov-ret-3"));
    expect(expectedCash((await readOpenCashSession(db))!)).toBe(before - 1800);
    const [event] = rows<{ payload: string }>("SELECT payload FROM outbox WHERE type = 'cash.movement'");
    expect(JSON.parse(event.payload)).toMatchObject({ sessionId: session.id, type: "devolucao", amountCents: 1800, reason: SALE, operatorId: "op1" });
  });

  it.each<[string, Partial<SaleReturn>, string]>([
    ["no item", { items: [], totalCents: 0 }, "Escolha os itens que voltam"],
    ["a cash refund without a session", { destino: "dinheiro", voucher: null }, "Abra o caixa para devolver em dinheiro"],
    [
      "more than was sold",
      {
        items: [{ lineId: "a", productId: "p1", name: "P", unit: "UN", quantity: 5, valueCents: 3600 }],
        totalCents: 3600,
        voucher: { code: "VALE-ABC234", valueCents: 3600, expiresAt: 0 },
      },
      "Quantidade acima do que ainda pode voltar",
    ],
    [
      "a value above the line's",
      {
        items: [{ lineId: "a", productId: "p1", name: "P", unit: "UN", quantity: 2, valueCents: 2000 }],
        totalCents: 2000,
        voucher: { code: "VALE-ABC234", valueCents: 2000, expiresAt: 0 },
      },
      "Valor da devolução acima do que o item valeu",
    ],
    ["a voucher worth more than the return", { voucher: { code: "VALE-ABC234", valueCents: 1801, expiresAt: 0 } }, "O vale precisa ter o valor da devolução"],
    ["a cash refund that also issues a voucher", { destino: "dinheiro", cashSessionId: "x" }, "Escolha vale-troca ou dinheiro"],
    [
      "a line that is not in the sale",
      { items: [{ lineId: "zz", productId: "p1", name: "P", unit: "UN", quantity: 1, valueCents: 1 }], totalCents: 1 },
      "Item que não está na venda ou foi cancelado",
    ],
  ])("refuses %s before building anything", (_name, fields, text) => {
    expect(() => returnStatements(aReturn(fields), returnable, "mov-ret-4")).toThrow(new ReturnError(text));
  });

  it("lets a line come back only as far as earlier returns left it", async () => {
    await db.batch(
      returnStatements(
        aReturn({
          items: [{ ...aReturn().items[0], quantity: 3, valueCents: 2700 }],
          totalCents: 2700,
          voucher: { code: "VALE-ABC234", valueCents: 2700, expiresAt: T0 },
        }),
        returnable,
        "mov-ret-5",
      ),
    );
    const [again] = await findSalesForReturn(db, SALE);
    expect(again.devolvido).toEqual({ a: 3 });
    const second = aReturn({ id: "ret-2", voucher: { code: "VALE-XYZ234", valueCents: 1800, expiresAt: T0 } });
    expect(() => returnStatements(second, again, "mov-ret-6")).toThrow(new ReturnError("Quantidade acima do que ainda pode voltar"));
    expect(() => returnStatements(aReturn(), again, "mov-ret-7")).toThrow(new ReturnError("Esta devolução já foi registrada"));
  });

  it("writes nothing when the voucher code exists or the session closed meanwhile", async () => {
    db.raw.prepare("INSERT INTO voucher VALUES ('VALE-ABC234', 5, 0, NULL)").run();
    const before = counts();
    await expect(db.batch(returnStatements(aReturn(), returnable, "mov-ret-8"))).rejects.toMatch(/UNIQUE constraint failed: voucher.code/);
    expect(counts()).toEqual(before);
    const session = (await readOpenCashSession(db))!;
    await db.batch(
      cashMovementStatements(session.id, { id: "mov-closing", type: "fechamento", amountCents: 0, reason: null, operatorId: "op1", at: T0 + 50 }, context),
    );
    const closed = counts();
    const cashReturn = aReturn({ destino: "dinheiro", voucher: null, cashSessionId: session.id });
    await expect(db.batch(returnStatements(cashReturn, returnable, "mov-ret-9"))).rejects.toMatch(/NOT NULL constraint failed: cash_movement.session_id/);
    expect(counts()).toEqual(closed);
  });
});
