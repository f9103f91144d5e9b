// Money rules that must hold however a sale, its payments and the books are
// driven: each row runs on a real SQLite file and fails when its rule is lost.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { voucherDebitStatements } from "../data/voucherStore";
import { recheckSaleBenefit, saleWithBenefit } from "./benefits";
import { type CustomerBenefit } from "../records/customerBenefit";
import { CashError, cashMovementStatements, expectedCash, openCash, readOpenCashSession, recordCashMovement } from "./cash";
import { productUpsertStatements } from "../data/productStore";
import { CatalogValueError, type CatalogProduct } from "../records/catalogProduct";
import { customerCredit, type CatalogCustomer } from "./customers";
import { consumeCustomerBenefit, customerById, customerSyncStatements } from "../data/customerStore";
import { readHeldSales, listHeldSales } from "./heldSales";
import { verifyPin } from "./operatorPin";
import type { Operator } from "../records/operators";
import { addPayment, finalizeFailureCode, finalizeSaleStatements, readPaymentChecks, type CrediarioPlan, type FinalizeContext, type Payment } from "./payments";
import { applyPromotions, type Promotion } from "./promotions";
import { SaleError, addItem, cancelLine, newSale, subtotalCents, type Sale } from "./sale";
import { deepFreeze, makeLine, makeSale } from "./testing/saleBuilders";
import { quickPinHash } from "./testing/quickPinHash";

const T0 = 1_800_000_000_000;
const ana: Operator = { id: "op1", name: "Ana", role: "operador" };
const context = { terminalId: "term-1", storeId: "store-1" };

let db: NodeLocalDb;
let ctx: FinalizeContext;
beforeEach(async () => {
  db = await openTestDb();
  const session = await openCash(db, context, ana, 10000, T0);
  ctx = { operatorId: ana.id, ...context, cashSessionId: session.id, at: T0 + 60_000, cashMovementId: "mov-sale" };
});
afterEach(() => db.close());

function count(table: string): number {
  return (db.raw.prepare(`SELECT COUNT(*) AS n FROM ${table}`).get() as { n: number }).n;
}

function voucher(code: string, balanceCents: number, expiresAt = T0 + 86_400_000) {
  db.raw.prepare("INSERT INTO voucher (code, balance_cents, expires_at, customer_id) VALUES (?, ?, ?, NULL)").run(code, balanceCents, expiresAt);
}

function balanceOf(code: string): number {
  return (db.raw.prepare("SELECT balance_cents AS b FROM voucher WHERE code = ?").get(code) as { b: number }).b;
}

function codeOf(run: () => unknown): string | null {
  try {
    run();
    return null;
  } catch (error) {
    if (error instanceof SaleError) return error.code;
    throw error;
  }
}

/** Adds the payment the way the payment screen does: checks read from the books at `now`. */
async function payChecked(sale: Sale, payment: Payment, now = T0): Promise<Sale> {
  return addPayment(sale, { id: "pay-1", ...payment }, await readPaymentChecks(db, sale, payment, now));
}

async function refusalOf(run: () => Promise<unknown>): Promise<string | null> {
  try {
    await run();
    return null;
  } catch (error) {
    if (error instanceof SaleError || error instanceof CashError) return error.code;
    throw error;
  }
}

/** Runs the finalisation batch; answers the refusal code of a failed batch, or null. */
async function finalize(sale: Sale, at = ctx.at): Promise<string | null> {
  try {
    await db.batch(finalizeSaleStatements(sale, { ...ctx, at }));
    return null;
  } catch (error) {
    return finalizeFailureCode(error) ?? `outra falha: ${String(error)}`;
  }
}

const vale = (amountCents: number, code = "VALE-ABC234"): Payment => ({ method: "vale", amountCents, vale: { code } });
const fiado = (amountCents: number, authorizedBy?: string): Payment => ({
  method: "fiado",
  amountCents,
  ...(authorizedBy ? { fiado: { authorizedBy } } : {}),
});
const cash = (amountCents: number): Payment => ({ method: "dinheiro", amountCents });
const customer = { id: "c1", name: "Ana Cliente", document: "52998224725" };

function plan(amountCents: number, acrescimoCents: number, parcels: number[], fields: Partial<CrediarioPlan> = {}): CrediarioPlan {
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
    ...fields,
  };
}

async function pullCustomer(fields: Partial<CatalogCustomer>): Promise<void> {
  await db.batch(customerSyncStatements([{ id: "c1", name: "Ana Cliente", balanceCents: 0, ...fields }]));
}

/** A sale of `cents` (one line) for the customer, with a fixed id. */
function saleOf(cents: number, fields: Partial<Sale> = {}): Sale {
  return deepFreeze(makeSale([makeLine({ unitPriceCents: cents })], { id: "sale-money", customer, ...fields }));
}

describe("vouchers", () => {
  it.each<[string, () => void, Payment[], number, string | null]>([
    ["two payments of 5,000 against 3,000", () => voucher("VALE-ABC234", 3000), [vale(5000)], 0, "vale-sem-saldo"],
    ["a second payment past what the first left", () => voucher("VALE-ABC234", 3000), [vale(2000), vale(1001)], 1, "vale-sem-saldo"],
    ["two payments that fit the balance", () => voucher("VALE-ABC234", 3000), [vale(2000), vale(1000)], 2, null],
    ["an unknown code", () => undefined, [vale(100)], 0, "vale-inexistente"],
    ["a voucher expired a millisecond ago", () => voucher("VALE-ABC234", 3000, T0 - 1), [vale(100)], 0, "vale-vencido"],
    ["a voucher expiring at this very millisecond", () => voucher("VALE-ABC234", 3000, T0), [vale(100)], 1, null],
  ])("addPayment: %s", async (_name, arrange, payments, accepted, refusal) => {
    arrange();
    let sale = saleOf(10000);
    let code: string | null = null;
    for (const payment of payments) {
      try {
        sale = await payChecked(sale, payment);
      } catch (error) {
        if (!(error instanceof SaleError)) throw error;
        code = error.code;
        break;
      }
    }
    expect([sale.payments?.length ?? 0, code]).toEqual([accepted, refusal]);
  });

  it.each<[string, Payment[], () => void, number, string | null, number]>([
    // Sales built by hand stand for payments checked earlier, before the books changed.
    ["two payments of 5,000 against 3,000", [vale(5000), vale(5000)], () => undefined, 3000, "vale-sem-saldo", 3000],
    [
      "a balance spent by another sale in between",
      [vale(2000), cash(8000)],
      () => db.raw.exec("UPDATE voucher SET balance_cents = 1000"),
      1000,
      "vale-sem-saldo",
      1000,
    ],
    [
      "a voucher that expired before the sale ended",
      [vale(2000), cash(8000)],
      () => db.raw.exec(`UPDATE voucher SET expires_at = ${T0}`),
      3000,
      "vale-sem-saldo",
      3000,
    ],
    ["a voucher the catalogue took away", [vale(2000), cash(8000)], () => db.raw.exec("DELETE FROM voucher"), -1, "vale-sem-saldo", -1],
    ["two payments that fit", [vale(2000), vale(1000), cash(7000)], () => undefined, 3000, null, 0],
  ])("finalisation batch: %s", async (_name, payments, meanwhile, before, refusal, after) => {
    voucher("VALE-ABC234", 3000);
    meanwhile();
    const sale = deepFreeze({ ...saleOf(10000), payments });
    expect(await finalize(sale)).toBe(refusal);
    expect(count("sale_record")).toBe(refusal ? 0 : 1);
    if (after >= 0) expect(balanceOf("VALE-ABC234")).toBe(after);
    if (before < 0) expect(count("voucher")).toBe(0);
  });

  it("the payment screen's route: checked payments finalise and debit exactly what they took", async () => {
    voucher("VALE-ABC234", 3000);
    let sale = await payChecked(saleOf(10000), vale(3000));
    expect(
      codeOf(() =>
        addPayment(sale, { id: "pay-2", ...vale(1) }, { now: T0, voucher: { code: "VALE-ABC234", balanceCents: 3000, expiresAt: T0 + 1, customerId: null } }),
      ),
    ).toBe("vale-sem-saldo");
    sale = await payChecked(sale, cash(7000));
    expect(await finalize(sale)).toBeNull();
    expect(balanceOf("VALE-ABC234")).toBe(0);
  });

  it("the debit statements leave the balance alone when they fail", async () => {
    voucher("VALE-ABC234", 500);
    await expect(db.batch(voucherDebitStatements("VALE-ABC234", 501, T0))).rejects.toMatch(/voucher\.balance_cents/);
    expect(balanceOf("VALE-ABC234")).toBe(500);
  });
});

describe("fiado and crediário against the customer's credit", () => {
  it.each<[string, Payment[], string | null]>([
    ["two fiado payments of 100 against a limit of 100", [fiado(100), fiado(100)], "credito-insuficiente"],
    ["one fiado of 100 against a limit of 100", [fiado(100)], null],
    ["the second fiado authorised above the credit", [fiado(100), fiado(100, "op9")], null],
    [
      "a crediário whose surcharge passes what fiado left",
      [fiado(50), { method: "crediario", amountCents: 45, crediario: plan(45, 10, [55]) }],
      "credito-insuficiente",
    ],
    ["a crediário with its surcharge within what fiado left", [fiado(50), { method: "crediario", amountCents: 40, crediario: plan(40, 10, [50]) }], null],
    [
      "a fiado after a crediário that took the surcharge too",
      [{ method: "crediario", amountCents: 60, crediario: plan(60, 30, [90]) }, fiado(11)],
      "credito-insuficiente",
    ],
    ["fiado for a customer this register does not know", [fiado(1)], "credito-insuficiente"],
  ])("%s", async (name, payments, refusal) => {
    if (!name.includes("does not know")) await pullCustomer({ creditLimitCents: 100 });
    let sale = saleOf(10000);
    let code: string | null = null;
    for (const payment of payments) {
      try {
        sale = await payChecked(sale, payment);
      } catch (error) {
        if (!(error instanceof SaleError)) throw error;
        code = error.code;
      }
    }
    expect(code).toBe(refusal);
  });

  it("what a finalised sale took is pending credit for the next sale", async () => {
    await pullCustomer({ creditLimitCents: 100 });
    let first = await payChecked(saleOf(1000), fiado(60));
    first = await payChecked(first, cash(940));
    expect(await finalize(first)).toBeNull();
    expect((await customerCredit(db, "c1"))?.available).toBe(40);
    const next = deepFreeze({ ...saleOf(1000), id: "sale-next" });
    expect(await refusalOf(() => payChecked(next, fiado(41)))).toBe("credito-insuficiente");
    expect((await payChecked(next, fiado(40))).payments).toHaveLength(1);
  });
});

describe("crediário plans", () => {
  it.each<[string, CrediarioPlan, string | null]>([
    ["a plan that adds up", plan(3000, 300, [1100, 1100, 1100]), null],
    ["a negative surcharge", plan(3000, -300, [900, 900, 900]), "pagamento-invalido"],
    ["a negative instalment", plan(3000, 0, [2000, 2000, -1000]), "pagamento-invalido"],
    ["a fractional instalment", plan(3000, 0, [1000.5, 1000, 999.5]), "pagamento-invalido"],
    ["a total that is not amount plus surcharge", plan(3000, 300, [1100, 1100, 1100], { totalCents: 3000 }), "pagamento-invalido"],
  ])("%s", async (_name, crediario, refusal) => {
    await pullCustomer({ creditLimitCents: 100_000 });
    const payment: Payment = { method: "crediario", amountCents: 3000, crediario };
    expect(await refusalOf(() => payChecked(saleOf(10000), payment))).toBe(refusal);
  });
});

describe("benefits and redemptions after the lines change", () => {
  const referral = (fields: Partial<CustomerBenefit> = {}): CustomerBenefit => ({
    id: "b1",
    role: "indicado",
    tipo: "valor",
    valor: 1000,
    minCompraCents: 5000,
    tetoCents: null,
    acumulaPromocao: true,
    expiresAt: T0 + 1e9,
    ...fields,
  });
  const redemption: CustomerBenefit = {
    id: "FID-500",
    role: "fidelidade",
    tipo: "valor",
    valor: 4000,
    minCompraCents: 0,
    tetoCents: null,
    acumulaPromocao: true,
    expiresAt: Number.MAX_SAFE_INTEGER,
    pontos: 500,
  };
  const cancelled = { reason: "x", by: "op1", authorizedBy: "op1", at: T0 };

  /** Two lines of 3,000 and 2,000 with the benefit used, then the first line cancelled. */
  function afterCancelling(benefit: CustomerBenefit): Sale {
    const sale = makeSale([makeLine({ lineId: "l1", unitPriceCents: 3000 }), makeLine({ lineId: "l2", unitPriceCents: 2000 })], { customer });
    const used = saleWithBenefit(benefit, sale, T0, null);
    if (!used.ok) throw new Error(used.motivo);
    return cancelLine(used.sale, "l1", cancelled);
  }

  it.each<[string, CustomerBenefit, Partial<Sale> | null, string | null]>([
    [
      "a redemption of 500 points for 40,00 on 20,00 left takes 20,00 and 250 points",
      redemption,
      { discount: { kind: "valor", value: 2000, by: "fidelidade" }, fidelidade: { resgate: { pontos: 250, descontoCents: 2000 } } },
      "Resgate ajustado: 250 pontos por -R$\u00a020,00",
    ],
    [
      "a benefit whose minimum purchase is no longer reached is removed",
      referral(),
      { discount: null, beneficio: null },
      "Benefício tirado da venda: Benefício vale em compras a partir de R$\u00a050,00",
    ],
    ["a benefit whose conditions still hold stays", referral({ minCompraCents: 1000 }), null, null],
    [
      "a percentage benefit is worked out again on the smaller subtotal",
      referral({ tipo: "pct", valor: 1000, minCompraCents: 0 }),
      { discount: { kind: "pct", value: 10, by: "indicacao" }, beneficio: { id: "b1", descontoCents: 200 } },
      "Benefício ajustado: -R$\u00a02,00",
    ],
  ])("%s", (_name, benefit, changed, message) => {
    const sale = deepFreeze(afterCancelling(benefit));
    const checked = recheckSaleBenefit(sale, benefit.role === "fidelidade" ? null : benefit, null);
    expect(checked.message).toBe(message);
    if (changed === null) expect(checked.sale).toBe(sale);
    else expect(checked.sale).toEqual({ ...sale, ...changed });
  });

  it("points are spent in proportion, rounded up to what pays for the discount", () => {
    const sale = makeSale([makeLine({ unitPriceCents: 999 })], {
      customer,
      discount: { kind: "valor", value: 4000, by: "fidelidade" },
      fidelidade: { resgate: { pontos: 500, descontoCents: 4000 } },
    });
    expect(recheckSaleBenefit(sale, null).sale.fidelidade?.resgate).toEqual({ pontos: 125, descontoCents: 999 });
    const empty = cancelLine(sale, sale.lines[0].lineId, cancelled);
    const removed = recheckSaleBenefit(empty, null);
    expect([removed.sale.fidelidade, removed.sale.discount, removed.message]).toEqual([null, null, "Resgate tirado da venda: a compra ficou sem valor"]);
  });

  it("consumeCustomerBenefit is one statement of the batch and keeps what the catalogue changed meanwhile", async () => {
    await pullCustomer({ benefits: [referral({ id: "b1" }), referral({ id: "b2" })] });
    // The catalogue replaces the list after the sale picked b1: b2 gone, b3 new.
    await pullCustomer({ benefits: [referral({ id: "b1" }), referral({ id: "b3" })] });
    await db.batch([consumeCustomerBenefit("c1", "b1")]);
    expect((await customerById(db, "c1"))?.benefits.map((b) => b.id)).toEqual(["b3"]);
    await db.batch([consumeCustomerBenefit("c1", "b3"), consumeCustomerBenefit("nobody", "b3")]);
    expect(db.raw.prepare("SELECT benefits FROM customer WHERE id = 'c1'").get()).toEqual({ benefits: null });
  });
});

describe("the cash drawer", () => {
  it("a finalisation into a session with a fechamento fails whole and records no cash movement", async () => {
    await db.batch(
      cashMovementStatements(
        ctx.cashSessionId,
        { id: "mov-closing", type: "fechamento", amountCents: 10000, reason: null, operatorId: ana.id, at: T0 + 1 },
        context,
      ),
    );
    const before = [count("sale_record"), count("cash_movement"), count("outbox")];
    expect(await finalize(deepFreeze({ ...saleOf(5000), payments: [cash(5000)] }))).toBe("caixa-fechado");
    expect([count("sale_record"), count("cash_movement"), count("outbox")]).toEqual(before);
  });

  it("two sangrias at once cannot both take the drawer's 100,00", async () => {
    const results = await Promise.allSettled([
      recordCashMovement(db, context, ana, "sangria", 8000, "Cofre", T0 + 1, "mov-1"),
      recordCashMovement(db, context, ana, "sangria", 8000, "Cofre", T0 + 2, "mov-2"),
    ]);
    expect(results.map((r) => (r.status === "fulfilled" ? "ok" : (r.reason as CashError).code))).toEqual(["ok", "sem-dinheiro"]);
    expect(expectedCash((await readOpenCashSession(db))!)).toBe(2000);
  });

  it("a sangria recorded after the session was closed meanwhile is sem-caixa", async () => {
    const reading = recordCashMovement(db, context, ana, "sangria", 100, "Cofre", T0 + 5, "mov-3");
    await db.batch(
      cashMovementStatements(
        ctx.cashSessionId,
        { id: "mov-closing", type: "fechamento", amountCents: 10000, reason: null, operatorId: ana.id, at: T0 + 1 },
        context,
      ),
    );
    expect(await refusalOf(() => reading)).toBe("sem-caixa");
  });
});

describe("sale lines", () => {
  const item = { productId: "p1", name: "Arroz", unit: "UN", quantity: 1 };
  it.each<[string, Record<string, unknown>, string]>([
    ["a negative manual price", { productId: "avulso", unitPriceCents: -500 }, "preco-invalido"],
    ["a fractional price", { unitPriceCents: 10.5 }, "preco-invalido"],
    ["a price that is not a number", { unitPriceCents: Number.NaN }, "preco-invalido"],
    ["a negative scale-label value", { unit: "KG", quantity: 0.5, unitPriceCents: 1000, scaleTotalCents: -500 }, "preco-invalido"],
  ])("addItem refuses %s", (_name, fields, code) => {
    expect(codeOf(() => addItem(newSale("sale-1"), { ...item, unitPriceCents: 100, ...fields } as never, "line-1"))).toBe(code);
  });

  it("a serial item never merges into a line without serials, nor a plain item into a serial line", () => {
    let sale = addItem(newSale("sale-2"), { ...item, unitPriceCents: 100 }, "line-2");
    sale = addItem(sale, { ...item, unitPriceCents: 100, serial: "IMEI1" }, "line-3");
    sale = addItem(sale, { ...item, unitPriceCents: 100 }, "line-4");
    sale = addItem(sale, { ...item, unitPriceCents: 100, serial: "IMEI2" }, "line-5");
    expect(sale.lines.map((l) => [l.quantity, l.serials ?? []])).toEqual([
      [2, []],
      [2, ["IMEI1", "IMEI2"]],
    ]);
  });

  it("a quantidade promotion without a valid price gives no discount", async () => {
    const base = { id: "r1", name: "Leve 3", productId: "p1", type: "quantidade", minQty: 3 };
    const rules: Promotion[] = [base, { ...base, id: "r2", promoPriceCents: "4,00" as never }];
    await db.execute("INSERT INTO kv (key, value) VALUES ('promotions', ?)", [JSON.stringify(rules)]);
    const stored = JSON.parse((await db.select<{ value: string }>("SELECT value FROM kv WHERE key = 'promotions'"))[0].value) as Promotion[];
    const sale = applyPromotions(makeSale([makeLine({ productId: "p1", unitPriceCents: 500, quantity: 3 })]), stored, new Date(T0));
    expect([sale.lines[0].promo ?? null, subtotalCents(sale)]).toEqual([null, 1500]);
  });
});

describe("held sales", () => {
  it("one damaged row is reported and the others are listed", async () => {
    const good = JSON.stringify(makeSale([makeLine({ unitPriceCents: 700 })], { id: "s-good" }));
    db.raw.exec(
      "INSERT INTO sale_hold (id, label, sale, held_at, held_by) VALUES " +
        `('h1', 'Dona Maria', '${good}', 1, 'op1'), ('h2', 'Quebrada', '{"lines":', 2, 'op1'), ` +
        `('h3', 'Sem linhas', '{"id":"x"}', 3, 'op1'), ('h4', 'Moço', '${good}', 4, 'op1')`,
    );
    const read = await readHeldSales(db);
    expect(read.sales.map((h) => [h.label, h.totalCents])).toEqual([
      ["Dona Maria", 700],
      ["Moço", 700],
    ]);
    expect(read.unreadable).toEqual([
      { id: "h2", label: "Quebrada" },
      { id: "h3", label: "Sem linhas" },
    ]);
    expect((await listHeldSales(db)).map((h) => h.id)).toEqual(["h1", "h4"]);
  });
});

describe("catalogue values", () => {
  const product: CatalogProduct = { id: "p1", name: "Arroz", priceCents: 1250, unit: "UN", active: true, updatedAt: 1 };
  it.each<[string, Partial<CatalogProduct>]>([
    ["a price sent as the text 12,50", { priceCents: "12,50" as never }],
    ["a negative price", { priceCents: -1 }],
    ["a fractional price", { priceCents: 12.5 }],
    ["a pack quantity of 0", { barcodes: [{ code: "7891000315507", quantity: 0 }] }],
    ["a pack quantity of -3", { barcodes: [{ code: "7891000315507", quantity: -3 }] }],
    ["a pack quantity of 2.5", { barcodes: [{ code: "7891000315507", quantity: 2.5 }] }],
  ])("refuses %s and stores nothing", async (_name, fields) => {
    let refused: unknown = null;
    try {
      await db.batch(productUpsertStatements({ ...product, ...fields }));
    } catch (error) {
      refused = error;
    }
    expect(refused).toBeInstanceOf(CatalogValueError);
    expect([count("product"), count("product_barcode")]).toEqual([0, 0]);
  });

  it("stores a sound product with its pack code", async () => {
    await db.batch(productUpsertStatements({ ...product, barcodes: [{ code: "7891000315507", quantity: 12 }] }));
    expect([count("product"), count("product_barcode")]).toEqual([1, 1]);
  });
});

describe("stored PIN texts", () => {
  it("a count above ten times the register's own does not match, and is never derived", async () => {
    const good = await quickPinHash("2580");
    const [, , salt, key] = good.split("$");
    expect(await verifyPin("2580", good)).toBe(true);
    expect(await verifyPin("2580", `pbkdf2$${2 ** 32 - 1}$${salt}$${key}`)).toBe(false);
    expect(await verifyPin("2580", `pbkdf2$1000001$${salt}$${key}`)).toBe(false);
  });
});
