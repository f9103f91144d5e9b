import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import type { Operator } from "../../records/operators";
import {
  CashError,
  cashMovementStatements,
  expectedCash,
  openCash,
  readOpenCashSession,
  recordCashMovement,
  type CashMovement,
  type CashMovementType,
  type CashSessionState,
} from ".";

const context = { terminalId: "term-1", storeId: "store-1" };
const operador: Operator = { id: "op1", name: "Ana", role: "operador" };
const estoquista: Operator = { id: "op2", name: "Beto", role: "estoquista" };
const T0 = 1_780_000_000_000;

let db: NodeLocalDb;
beforeEach(async () => {
  db = await openTestDb();
});
afterEach(() => db.close());

async function codeOf(run: () => Promise<unknown>): Promise<string | null> {
  try {
    await run();
    return null;
  } catch (error) {
    if (error instanceof CashError) return error.code;
    throw error;
  }
}

function outbox(type?: string): { type: string; payload: Record<string, unknown>; created_at: number }[] {
  const rows = db.raw.prepare("SELECT type, payload, created_at FROM outbox ORDER BY id").all() as { type: string; payload: string; created_at: number }[];
  return rows.filter((row) => type === undefined || row.type === type).map((row) => ({ ...row, payload: JSON.parse(row.payload) as Record<string, unknown> }));
}

function count(table: string): number {
  return (db.raw.prepare(`SELECT COUNT(*) AS n FROM ${table}`).get() as { n: number }).n;
}

/** The session's movement rows, by instant, then id. */
function movements(sessionId: string): CashMovement[] {
  const rows = db.raw
    .prepare("SELECT id, type, amount_cents, reason, operator_id, at FROM cash_movement WHERE session_id = ? ORDER BY at, id")
    .all(sessionId) as { id: string; type: CashMovementType; amount_cents: number; reason: string | null; operator_id: string; at: number }[];
  return rows.map((r) => ({ id: r.id, type: r.type, amountCents: r.amount_cents, reason: r.reason, operatorId: r.operator_id, at: r.at }));
}

function session(movements: [CashMovementType, number][]): CashSessionState {
  const movementCents: Partial<Record<CashMovementType, number>> = {};
  for (const [type, amountCents] of movements) movementCents[type] = (movementCents[type] ?? 0) + amountCents;
  return { id: "s1", openedBy: "op1", openedAt: T0, openingFloatCents: movements[0]?.[1] ?? 0, movementCents };
}

describe("expectedCash", () => {
  it.each<[string, [CashMovementType, number][], number]>([
    [
      "abertura 10000 + venda 2500 - sangria 5000",
      [
        ["abertura", 10000],
        ["venda_dinheiro", 2500],
        ["sangria", 5000],
      ],
      7500,
    ],
    ["only the abertura", [["abertura", 15000]], 15000],
    [
      "a suprimento adds",
      [
        ["abertura", 1000],
        ["suprimento", 500],
      ],
      1500,
    ],
    [
      "a devolução takes out",
      [
        ["abertura", 1000],
        ["devolucao", 300],
      ],
      700,
    ],
    [
      "a troco, if ever present, takes out",
      [
        ["abertura", 1000],
        ["troco", 200],
      ],
      800,
    ],
  ])("%s", (_name, movements, expected) => {
    expect(expectedCash(session(movements))).toBe(expected);
  });
});

describe("openCash", () => {
  it("opens a session with its float: the row, cash.opened, the abertura and its event, in one batch", async () => {
    const opened = await openCash(db, context, operador, 10000, T0);
    expect(opened).toMatchObject({ openedBy: "op1", openedAt: T0, openingFloatCents: 10000, movementCents: { abertura: 10000 } });
    expect(movements(opened.id)).toEqual([{ id: expect.any(String), type: "abertura", amountCents: 10000, reason: null, operatorId: "op1", at: T0 }]);
    const [ev1, ev2] = outbox();
    expect(ev1.type).toBe("cash.opened");
    expect(Object.entries(ev1.payload)).toEqual([
      ["id", opened.id],
      ["openedBy", "op1"],
      ["openedAt", T0],
      ["floatCents", 10000],
      ["terminalId", "term-1"],
      ["storeId", "store-1"],
    ]);
    expect(ev2.type).toBe("cash.movement");
    expect(Object.entries(ev2.payload)).toEqual([
      ["id", movements(opened.id)[0].id],
      ["sessionId", opened.id],
      ["type", "abertura"],
      ["amountCents", 10000],
      ["reason", null],
      ["operatorId", "op1"],
      ["at", T0],
      ["terminalId", "term-1"],
      ["storeId", "store-1"],
    ]);
    expect(outbox()).toHaveLength(2);
    expect(await readOpenCashSession(db)).toEqual(opened);
  });

  it("opens with a float of 0 as an abertura of 0", async () => {
    const opened = await openCash(db, context, operador, 0, T0);
    expect(movements(opened.id).map((m) => [m.type, m.amountCents])).toEqual([["abertura", 0]]);
    expect(opened.movementCents).toEqual({ abertura: 0 });
    expect(expectedCash(opened)).toBe(0);
  });

  it.each<[string, Operator, number, boolean, string]>([
    ["no caixa.operar", estoquista, 1000, false, "sem-permissao"],
    ["no permission before a bad float", estoquista, -1, true, "sem-permissao"],
    ["a float of 1.5 centavos", operador, 1.5, false, "valor-invalido"],
    ["a float of -1", operador, -1, false, "valor-invalido"],
    ["a bad float before an open session", operador, -1, true, "valor-invalido"],
    ["a second opening", operador, 1000, true, "caixa-aberto"],
  ])("refuses %s", async (_name, operator, float, alreadyOpen, code) => {
    if (alreadyOpen) await openCash(db, context, operador, 500, T0);
    const before = outbox().length;
    expect(await codeOf(() => openCash(db, context, operator, float, T0 + 1))).toBe(code);
    expect(outbox()).toHaveLength(before);
    expect(count("cash_session")).toBe(alreadyOpen ? 1 : 0);
  });

  it("writes nothing when the last statement of its batch fails", async () => {
    db.raw.exec("CREATE TRIGGER test_fail BEFORE INSERT ON outbox WHEN NEW.type = 'cash.movement' " + "BEGIN SELECT RAISE(ABORT, 'falha de teste'); END");
    await expect(openCash(db, context, operador, 1000, T0)).rejects.toBe("falha de teste");
    expect([count("cash_session"), count("cash_movement"), count("outbox")]).toEqual([0, 0, 0]);
    expect(await readOpenCashSession(db)).toBeNull();
  });
});

describe("readOpenCashSession", () => {
  it("is null with no session, and again once a fechamento closed it; the newest open one otherwise", async () => {
    expect(await readOpenCashSession(db)).toBeNull();
    const first = await openCash(db, context, operador, 100, T0);
    await db.batch(
      cashMovementStatements(first.id, { id: "mov-closing", type: "fechamento", amountCents: 100, reason: null, operatorId: "op1", at: T0 + 5 }, context),
    );
    expect(await readOpenCashSession(db)).toBeNull();
    const second = await openCash(db, context, operador, 200, T0 + 10);
    expect((await readOpenCashSession(db))?.id).toBe(second.id);
  });

  it("sums the movements by type, however they were written", async () => {
    const opened = await openCash(db, context, operador, 1000, T0);
    db.raw.exec(
      `INSERT INTO cash_movement VALUES ('zz', '${opened.id}', 'suprimento', 1, 'b', 'op1', ${T0 + 1});` +
        `INSERT INTO cash_movement VALUES ('aa', '${opened.id}', 'suprimento', 2, 'a', 'op1', ${T0 + 1});` +
        `INSERT INTO cash_movement VALUES ('mm', '${opened.id}', 'sangria', 3, 'c', 'op1', ${T0 - 1});`,
    );
    const read = await readOpenCashSession(db);
    expect(read?.movementCents).toEqual({ abertura: 1000, suprimento: 3, sangria: 3 });
    expect(expectedCash(read!)).toBe(1000);
  });
});

describe("recordCashMovement", () => {
  async function opened(float = 10000) {
    return openCash(db, context, operador, float, T0);
  }

  it("records a sangria with its event and audit event, the reason trimmed", async () => {
    const s = await opened();
    const before = outbox().length;
    const updated = await recordCashMovement(db, context, operador, "sangria", 2500, "  Retirada para o cofre ", T0 + 60_000, "mov-1");
    const movement = movements(s.id).at(-1)!;
    expect(movement).toMatchObject({ type: "sangria", amountCents: 2500, reason: "Retirada para o cofre", at: T0 + 60_000 });
    expect(expectedCash(updated)).toBe(7500);
    const [event, audit] = outbox().slice(before);
    expect(event.payload).toMatchObject({ id: movement.id, sessionId: s.id, type: "sangria", reason: "Retirada para o cofre" });
    expect(audit.type).toBe("audit.event");
    expect(audit.created_at).toBe(T0 + 60_000);
    expect(Object.entries(audit.payload)).toEqual([
      ["action", "caixa.sangria"],
      ["actorType", "usuario"],
      ["actorId", "op1"],
      ["terminalId", "term-1"],
      ["storeId", "store-1"],
      ["entityType", "cash_session"],
      ["entityId", s.id],
      ["data", { valorCents: 2500, motivo: "Retirada para o cofre" }],
      ["occurredAt", T0 + 60_000],
    ]);
  });

  it("records a suprimento as caixa.suprimento", async () => {
    await opened();
    const updated = await recordCashMovement(db, context, operador, "suprimento", 5000, "Reforço de troco", T0 + 1, "mov-2");
    expect(expectedCash(updated)).toBe(15000);
    expect(outbox("audit.event").map((e) => e.payload.action)).toEqual(["caixa.suprimento"]);
  });

  it("accepts a sangria of exactly the expected cash and leaves the drawer at 0", async () => {
    await opened(10000);
    const updated = await recordCashMovement(db, context, operador, "sangria", 10000, "Depósito no banco", T0 + 1, "mov-3");
    expect(expectedCash(updated)).toBe(0);
  });

  it.each<[string, Operator, boolean, "sangria" | "suprimento", number, string, string]>([
    ["no permission before no session", estoquista, false, "sangria", 100, "x", "sem-permissao"],
    ["no session before a bad amount", operador, false, "sangria", 0, "x", "sem-caixa"],
    ["an amount of 0", operador, true, "suprimento", 0, "Reforço", "valor-invalido"],
    ["a fraction of a centavo", operador, true, "suprimento", 10.5, "Reforço", "valor-invalido"],
    ["a reason of spaces only", operador, true, "suprimento", 100, "   ", "valor-invalido"],
    ["a bad reason before too much", operador, true, "sangria", 10001, " ", "valor-invalido"],
    ["a sangria one centavo above the expected cash", operador, true, "sangria", 10001, "Cofre", "sem-dinheiro"],
  ])("refuses %s", async (_name, operator, open, type, amount, reason, code) => {
    if (open) await opened(10000);
    const before = [count("cash_movement"), count("outbox")];
    expect(await codeOf(() => recordCashMovement(db, context, operator, type, amount, reason, T0 + 1, "mov-4"))).toBe(code);
    expect([count("cash_movement"), count("outbox")]).toEqual(before);
  });
});

describe("the books", () => {
  it.each([
    ["cash_session", "UPDATE cash_session SET opening_float_cents = 0", "cash_session é imutável"],
    ["cash_session", "DELETE FROM cash_session", "cash_session é imutável"],
    ["cash_movement", "UPDATE cash_movement SET amount_cents = 0", "cash_movement é imutável"],
    ["cash_movement", "DELETE FROM cash_movement", "cash_movement é imutável"],
  ])("%s refuses %s", async (table, sql, text) => {
    await openCash(db, context, operador, 1000, T0);
    await expect(db.execute(sql)).rejects.toBe(text);
    expect(count(table)).toBe(1);
    expect((await readOpenCashSession(db))?.movementCents).toEqual({ abertura: 1000 });
  });
});
