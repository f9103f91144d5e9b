import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { readUnsentEvents } from "../../data/outbox";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { cancelSaleStatements, discountAuthorizedAuditStatement, itemCancelAuditStatement } from "./audit";
import { SaleError } from "./error";
import { deepFreeze, makeLine, makeSale } from "../testing/saleBuilders";
import type { SaleCancellation } from "../../records/sale";

const ids = { terminalId: "t1", storeId: "loja1" };
const at = 1_780_000_000_000;
const cancellation: SaleCancellation = { reason: "Cliente desistiu da compra", by: "op1", authorizedBy: "g1", at };
const lineCancel = { ...cancellation, reason: "Bipado errado" };

let db: NodeLocalDb;
beforeEach(async () => {
  db = await openTestDb();
});
afterEach(() => db.close());

const sale = deepFreeze(
  makeSale(
    [
      makeLine({ name: "Café", unitPriceCents: 333, quantity: 3, discount: { kind: "pct", value: 10 } }),
      makeLine({ name: "Pão", unitPriceCents: 100, quantity: 2 }),
      makeLine({ name: "Leite", cancelled: lineCancel }),
    ],
    { discount: { kind: "valor", value: 99 } },
  ),
);

async function records() {
  return db.select<{ id: string; status: string; payload: string; created_at: number }>("SELECT * FROM sale_record");
}

describe("cancelSaleStatements", () => {
  it("records the cancelled sale, its event and the audit event in one batch", async () => {
    await db.batch(cancelSaleStatements(sale, cancellation, ids));
    const [record] = await records();
    const cancelled = { ...sale, status: "cancelada", cancelled: cancellation, totalCents: 899 + 200 - 99 };
    expect(record).toEqual({ id: sale.id, status: "cancelada", payload: JSON.stringify(cancelled), created_at: at });
    const events = await readUnsentEvents(db);
    expect(events.map((e) => [e.type, e.createdAt])).toEqual([
      ["sale.cancelled", at],
      ["audit.event", at],
    ]);
    expect(events[0].payload).toEqual(cancelled);
    expect(events[1].payload).toEqual({
      action: "venda.cancelada",
      actorType: "usuario",
      actorId: "op1",
      authorizedBy: "g1",
      terminalId: "t1",
      storeId: "loja1",
      entityType: "sale",
      entityId: sale.id,
      data: { motivo: "Cliente desistiu da compra", totalCents: 1000, itens: 2 },
      occurredAt: at,
    });
  });

  it("records a sale whose lines are all cancelled with total 0 and no items", async () => {
    const allCancelled = makeSale([makeLine({ cancelled: lineCancel })]);
    await db.batch(cancelSaleStatements(allCancelled, cancellation, ids));
    const [, audit] = await readUnsentEvents(db);
    expect((audit.payload as { data: unknown }).data).toEqual({ motivo: cancellation.reason, totalCents: 0, itens: 0 });
    expect(JSON.parse((await records())[0].payload).totalCents).toBe(0);
  });

  it("refuses a sale without lines", () => {
    expect(() => cancelSaleStatements(makeSale([]), cancellation, ids)).toThrow(new SaleError("venda-vazia"));
  });

  it("leaves no trace when the batch fails in its last statement", async () => {
    db.raw.exec("CREATE TRIGGER fail_audit BEFORE INSERT ON outbox WHEN NEW.type = 'audit.event' BEGIN SELECT RAISE(ABORT, 'falha simulada'); END");
    await expect(db.batch(cancelSaleStatements(sale, cancellation, ids))).rejects.toBe("falha simulada");
    expect(await records()).toEqual([]);
    expect(await db.select("SELECT * FROM outbox")).toEqual([]);
  });
});

describe("item and discount audit events", () => {
  it("describes the cancelled line as it was", async () => {
    const statement = itemCancelAuditStatement(sale, sale.lines[0], lineCancel, ids);
    await db.execute(statement.sql, statement.params);
    const [event] = await readUnsentEvents(db);
    expect(event.payload).toMatchObject({
      action: "venda.item_cancelado",
      actorId: "op1",
      authorizedBy: "g1",
      entityId: sale.id,
      data: { motivo: "Bipado errado", item: "Café", quantidade: 3, totalCents: 899 },
      occurredAt: at,
    });
  });

  it.each([
    [{ kind: "item", lineId: sale.lines[1].lineId } as const, "Pão"],
    [{ kind: "venda" } as const, null],
  ])("names the target %j", (target, item) => {
    const statement = discountAuthorizedAuditStatement(
      { sale, target, discount: { kind: "valor", value: 150 }, operatorId: "op1", authorizerId: "g1", at },
      ids,
    );
    const payload = JSON.parse(String(statement.params?.[2]));
    expect(payload).toMatchObject({
      action: "venda.desconto_autorizado",
      actorId: "op1",
      authorizedBy: "g1",
      entityType: "sale",
      data: { alvo: target.kind, item, tipo: "valor", valor: 150 },
    });
  });
});
