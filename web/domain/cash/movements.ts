// The statements of one cash movement and the operations that open a session
// and record a sangria or suprimento.
import { newId } from "../../data/ids";
import type { LocalDb, Statement } from "../../data/localDb";
import { outboxStatement, type AuditEvent } from "../../data/outbox";
import type { Operator } from "../../records/operators";
import { operatorCan } from "../permissions";
import {
  cashMovementRowStatement,
  cashSessionInsertStatement,
  isCashClosedFailure,
  isSangriaShortfall,
  openSessionGuardStatement,
  readOpenCashSession,
} from "../../data/cashStore";
import { expectedCash } from "./session";
import { CashError, type CashContext } from "./types";
import { type CashMovement, type CashSessionState } from "../../records/cash";

const CASH_PERMISSION = "caixa.operar";

/**
 * The movement row, its cash.movement event and, for a sangria or suprimento,
 * the audit event. A sangria's row checks the drawer when it is written.
 */
export function cashMovementStatements(sessionId: string, movement: CashMovement, context: CashContext): Statement[] {
  const { id, type, amountCents, reason, operatorId, at } = movement;
  const row = cashMovementRowStatement(sessionId, { id, type, amountCents, reason, operatorId, at });
  const statements: Statement[] = [
    row,
    outboxStatement(
      "cash.movement",
      {
        id,
        sessionId,
        type,
        amountCents,
        reason,
        operatorId,
        at,
        terminalId: context.terminalId,
        storeId: context.storeId,
      },
      at,
    ),
  ];
  if (type === "sangria" || type === "suprimento") {
    const audit: AuditEvent = {
      action: `caixa.${type}`,
      actorType: "usuario",
      actorId: operatorId,
      terminalId: context.terminalId,
      storeId: context.storeId,
      entityType: "cash_session",
      entityId: sessionId,
      data: { valorCents: amountCents, motivo: reason },
      occurredAt: at,
    };
    statements.push(outboxStatement("audit.event", audit, at));
  }
  return statements;
}

function isWholeCents(amount: number): boolean {
  return Number.isSafeInteger(amount);
}

/** Opens a session with its float; answers it as read back from the books. */
export async function openCash(db: LocalDb, state: CashContext, operator: Operator, floatCents: number, at: number): Promise<CashSessionState> {
  if (!operatorCan(operator, CASH_PERMISSION)) throw new CashError("sem-permissao");
  if (!isWholeCents(floatCents) || floatCents < 0) throw new CashError("valor-invalido");
  if ((await readOpenCashSession(db)) !== null) throw new CashError("caixa-aberto");
  const id = newId(at);
  await db.batch([
    cashSessionInsertStatement(id, operator.id, at, floatCents),
    outboxStatement(
      "cash.opened",
      {
        id,
        openedBy: operator.id,
        openedAt: at,
        floatCents,
        terminalId: state.terminalId,
        storeId: state.storeId,
      },
      at,
    ),
    ...cashMovementStatements(id, { id: newId(at), type: "abertura", amountCents: floatCents, reason: null, operatorId: operator.id, at }, state),
  ]);
  const opened = await readOpenCashSession(db);
  if (opened === null) throw new Error("cash session not found after opening it");
  return opened;
}

/**
 * Records a sangria or suprimento of id `id` in the open session (the reason
 * trimmed); answers the session read again. The batch checks again that the session is
 * open and, for a sangria, that the drawer holds the amount, so a movement
 * recorded in between (another sangria, a closing) is never overrun.
 */
export async function recordCashMovement(
  db: LocalDb,
  state: CashContext,
  operator: Operator,
  type: "sangria" | "suprimento",
  amountCents: number,
  reason: string,
  at: number,
  id: string,
): Promise<CashSessionState> {
  if (!operatorCan(operator, CASH_PERMISSION)) throw new CashError("sem-permissao");
  const session = await readOpenCashSession(db);
  if (session === null) throw new CashError("sem-caixa");
  const motivo = typeof reason === "string" ? reason.trim() : "";
  if (!isWholeCents(amountCents) || amountCents <= 0 || motivo === "") throw new CashError("valor-invalido");
  if (type === "sangria" && amountCents > expectedCash(session)) throw new CashError("sem-dinheiro");
  try {
    await db.batch([
      openSessionGuardStatement(session.id),
      ...cashMovementStatements(session.id, { id, type, amountCents, reason: motivo, operatorId: operator.id, at }, state),
    ]);
  } catch (error) {
    if (isCashClosedFailure(error)) throw new CashError("sem-caixa");
    if (isSangriaShortfall(error)) throw new CashError("sem-dinheiro");
    throw error;
  }
  const updated = await readOpenCashSession(db);
  if (updated === null) throw new Error("cash session not found after recording a movement");
  return updated;
}
