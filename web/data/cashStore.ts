// The cash books: sessions, movements and X/Z reports as stored, the open session
// read back, and the checks made inside a write's own transaction (a batch carrying
// one of these fails whole when the books no longer allow it, however they changed
// since the screen read them).
import { CASH_OUT_TYPES, type CashMovement, type CashMovementType, type CashSessionState } from "../records/cash";
import type { LocalDb, Statement } from "./localDb";

function textOf(error: unknown): string {
  return typeof error === "string" ? error : error instanceof Error ? error.message : "";
}

/**
 * The failure text of a batch whose cash session is closed or unknown: the
 * guard tries to add a session without an operator, which SQLite refuses.
 */
export const CASH_CLOSED_FAILURE = "NOT NULL constraint failed: cash_session.opened_by";

/**
 * The failure text of a sangria that would take more than the drawer holds
 * (or that lands in a closed session): its amount becomes NULL, which SQLite
 * refuses.
 */
export const SANGRIA_SHORTFALL_FAILURE = "NOT NULL constraint failed: cash_movement.amount_cents";

export function isCashClosedFailure(error: unknown): boolean {
  return textOf(error).includes(CASH_CLOSED_FAILURE);
}

export function isSangriaShortfall(error: unknown): boolean {
  return textOf(error).includes(SANGRIA_SHORTFALL_FAILURE);
}

/** Fails the batch unless the session exists and has no fechamento movement. */
export function openSessionGuardStatement(sessionId: string): Statement {
  return {
    sql:
      "INSERT INTO cash_session (id, opened_by, opened_at, opening_float_cents) SELECT ?, NULL, NULL, NULL " +
      "WHERE NOT EXISTS (SELECT 1 FROM cash_session WHERE id = ?) " +
      "OR EXISTS (SELECT 1 FROM cash_movement WHERE session_id = ? AND type = 'fechamento')",
    params: [sessionId, sessionId, sessionId],
  };
}

interface SessionRow {
  id: string;
  opened_by: string;
  opened_at: number;
  opening_float_cents: number;
}

/** One of a session's kept totals: what the X and Z reports sum, kept as the day goes. */
export interface CashSessionTotal {
  /**
   * "sales", "gross", "discount", "change", "cancelled_items", "cancelled_sales",
   * "received:<method>", "outra:<form name>" or "movement:<movement type>".
   */
  readonly kind: string;
  readonly amount: number;
}

const MOVEMENT_KIND = "movement:";

/**
 * The kept totals of the session (rows the sale records and movements add as they
 * are written), in the order each kind first appeared: one read of a few rows
 * through the session's index, however long the day.
 */
export async function readCashSessionTotals(db: LocalDb, sessionId: string): Promise<CashSessionTotal[]> {
  const rows = await db.select<{ kind: string; amount: number }>("SELECT kind, amount FROM cash_session_total WHERE session_id = ? ORDER BY rowid", [
    sessionId,
  ]);
  return rows.map((row) => ({ kind: row.kind, amount: Number(row.amount) }));
}

/** The centavos of each movement type among the kept totals. */
export function movementCentsOf(totals: readonly CashSessionTotal[]): Partial<Record<CashMovementType, number>> {
  const cents: Partial<Record<CashMovementType, number>> = {};
  for (const { kind, amount } of totals) {
    if (kind.startsWith(MOVEMENT_KIND)) cents[kind.slice(MOVEMENT_KIND.length) as CashMovementType] = amount;
  }
  return cents;
}

/**
 * The newest session without a fechamento movement, with its movements summed by
 * type (from the kept totals, not the movements), or null when none is open.
 */
export async function readOpenCashSession(db: LocalDb): Promise<CashSessionState | null> {
  const [session] = await db.select<SessionRow>(
    "SELECT * FROM cash_session s WHERE NOT EXISTS (SELECT 1 FROM cash_movement m " +
      "WHERE m.session_id = s.id AND m.type = 'fechamento') ORDER BY opened_at DESC, id DESC LIMIT 1",
  );
  if (!session) return null;
  return {
    id: session.id,
    openedBy: session.opened_by,
    openedAt: Number(session.opened_at),
    openingFloatCents: Number(session.opening_float_cents),
    movementCents: movementCentsOf(await readCashSessionTotals(db, session.id)),
  };
}

/**
 * `expectedCash` of the session whose id is the one parameter, as an SQL
 * expression over its kept movement totals, so a write can check the drawer
 * inside its own transaction.
 */
export const EXPECTED_CASH_SQL =
  "(SELECT COALESCE(SUM(CASE WHEN kind IN (" +
  CASH_OUT_TYPES.map((t) => `'${MOVEMENT_KIND}${t}'`).join(", ") +
  `) THEN -amount ELSE amount END), 0) FROM cash_session_total WHERE session_id = ? AND kind LIKE '${MOVEMENT_KIND}%')`;

const INSERT_MOVEMENT_SQL = "INSERT INTO cash_movement (id, session_id, type, amount_cents, reason, operator_id, at) VALUES (?, ?, ?, ?, ?, ?, ?)";

// A sangria's amount is written only while the drawer holds it and the session
// is open, both judged inside the batch's transaction; otherwise the amount is
// NULL and the row is refused, failing the batch.
const INSERT_SANGRIA_SQL =
  "INSERT INTO cash_movement (id, session_id, type, amount_cents, reason, operator_id, at) VALUES (?, ?, ?, " +
  `CASE WHEN ${EXPECTED_CASH_SQL} >= ? AND NOT EXISTS (SELECT 1 FROM cash_movement ` +
  "WHERE session_id = ? AND type = 'fechamento') THEN ? END, ?, ?, ?)";

/** The movement's row; a sangria's row checks the drawer when it is written. */
export function cashMovementRowStatement(sessionId: string, movement: CashMovement): Statement {
  const { id, type, amountCents, reason, operatorId, at } = movement;
  return type === "sangria"
    ? {
        sql: INSERT_SANGRIA_SQL,
        params: [id, sessionId, type, sessionId, amountCents, sessionId, amountCents, reason, operatorId, at],
      }
    : { sql: INSERT_MOVEMENT_SQL, params: [id, sessionId, type, amountCents, reason, operatorId, at] };
}

export function cashSessionInsertStatement(id: string, openedBy: string, openedAt: number, floatCents: number): Statement {
  return {
    sql: "INSERT INTO cash_session (id, opened_by, opened_at, opening_float_cents) VALUES (?, ?, ?, ?)",
    params: [id, openedBy, openedAt, floatCents],
  };
}

/** One X or Z report with its document (stored as JSON). */
export function cashReportInsertStatement(id: string, sessionId: string, type: string, document: unknown, at: number): Statement {
  return {
    sql: "INSERT INTO cash_report (id, session_id, type, payload, created_at) VALUES (?, ?, ?, ?, ?)",
    params: [id, sessionId, type, JSON.stringify(document), at],
  };
}

/**
 * A movement that only an open session takes: its session id comes from the
 * open session itself, so a session that is closed (it has a fechamento) or
 * unknown fails the whole batch; closing a session twice fails the same way.
 */
export function openSessionMovementStatement(sessionId: string, movement: CashMovement): Statement {
  const { id, type, amountCents, reason, operatorId, at } = movement;
  return {
    sql:
      "INSERT INTO cash_movement (id, session_id, type, amount_cents, reason, operator_id, at) " +
      "VALUES (?, (SELECT s.id FROM cash_session s WHERE s.id = ? AND NOT EXISTS (SELECT 1 FROM cash_movement m " +
      "WHERE m.session_id = s.id AND m.type = 'fechamento')), ?, ?, ?, ?, ?)",
    params: [id, sessionId, type, amountCents, reason, operatorId, at],
  };
}
