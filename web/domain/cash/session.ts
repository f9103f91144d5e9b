// Reading the open cash session and the cash it should hold.
import type { LocalDb } from "../../data/localDb";
import type { CashMovement, CashMovementType, CashSessionState } from "./types";

interface SessionRow {
  id: string;
  opened_by: string;
  opened_at: number;
  opening_float_cents: number;
}

interface MovementRow {
  id: string;
  type: string;
  amount_cents: number;
  reason: string | null;
  operator_id: string;
  at: number;
}

/** The newest session without a fechamento movement, or null when none is open. */
export async function readOpenCashSession(db: LocalDb): Promise<CashSessionState | null> {
  const [session] = await db.select<SessionRow>(
    "SELECT * FROM cash_session s WHERE NOT EXISTS (SELECT 1 FROM cash_movement m " +
      "WHERE m.session_id = s.id AND m.type = 'fechamento') ORDER BY opened_at DESC, id DESC LIMIT 1",
  );
  if (!session) return null;
  const rows = await db.select<MovementRow>("SELECT * FROM cash_movement WHERE session_id = ? ORDER BY at, id", [
    session.id,
  ]);
  const movements: CashMovement[] = rows.map((row) => ({
    id: row.id,
    type: row.type as CashMovementType,
    amountCents: Number(row.amount_cents),
    reason: row.reason,
    operatorId: row.operator_id,
    at: Number(row.at),
  }));
  return {
    id: session.id,
    openedBy: session.opened_by,
    openedAt: Number(session.opened_at),
    openingFloatCents: Number(session.opening_float_cents),
    movements,
  };
}

const takenOutTypes = ["sangria", "troco", "devolucao"] as const;
const takenOut: ReadonlySet<string> = new Set(takenOutTypes);

/**
 * `expectedCash` of the session whose id is the one parameter, as an SQL
 * expression, so a write can check the drawer inside its own transaction.
 */
export const EXPECTED_CASH_SQL =
  "(SELECT COALESCE(SUM(CASE WHEN type IN (" +
  takenOutTypes.map((t) => `'${t}'`).join(", ") +
  ") THEN -amount_cents ELSE amount_cents END), 0) FROM cash_movement WHERE session_id = ?)";

/** The cash the drawer should hold: what came in less what went out. */
export function expectedCash(session: CashSessionState): number {
  return session.movements.reduce(
    (sum, m) => (takenOut.has(m.type) ? sum - m.amountCents : sum + m.amountCents),
    0,
  );
}
