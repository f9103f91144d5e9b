// The cash an open session should hold.
import { CASH_OUT_TYPES, type CashSessionState } from "../../records/cash";

const takenOut: ReadonlySet<string> = new Set(CASH_OUT_TYPES);

/** The cash the drawer should hold: what came in less what went out. */
export function expectedCash(session: CashSessionState): number {
  return Object.entries(session.movementCents).reduce((sum, [type, cents]) => (takenOut.has(type) ? sum - (cents ?? 0) : sum + (cents ?? 0)), 0);
}
