// Checks made inside a write's own transaction: a batch carrying one of these
// fails whole when the books no longer allow it, however they changed since
// the screen read them.
import type { Statement } from "../../data/localDb";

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
