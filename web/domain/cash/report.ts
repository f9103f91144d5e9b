// The X reading and the Z closing of a cash session: what was sold, what came
// in by method, what the drawer should hold, the blind count's differences and
// the statements that record a report (and, for a Z, close the session).
import { cashReportInsertStatement, movementCentsOf, openSessionMovementStatement, readCashSessionTotals, type CashSessionTotal } from "../../data/cashStore";
import type { LocalDb, Statement } from "../../data/localDb";
import { outboxStatement } from "../../data/outbox";
import type { PaymentMethod } from "../../records/payment";
import { expectedCash } from "./session";
import { type CashSessionState } from "../../records/cash";

/** The forms counted in the blind count and listed one by one in the report. */
export const countedForms = ["dinheiro", "debito", "credito", "pix"] as const;
export type CountedForm = (typeof countedForms)[number];

/** The eight payment methods in the order of the per-method amounts. */
export const reportMethods = ["vale", "outra", "dinheiro", "debito", "credito", "pix", "fiado", "crediario"] as const;

/** Centavos for each of the eight payment methods, 0 when nothing applies. */
export type PerMethod = Record<(typeof reportMethods)[number], number>;

export type CountedAmounts = Record<CountedForm, number>;

export interface CashTotals {
  readonly sessionId: string;
  readonly openedAt: number;
  readonly openedBy: string;
  readonly sales: number;
  readonly grossCents: number;
  /** The service fees paid on top of `grossCents`: sales + fees is what came in for them. */
  readonly serviceFeeCents: number;
  readonly discountCents: number;
  readonly cancelledSales: number;
  readonly cancelledItems: number;
  readonly received: PerMethod;
  /** Store-defined form name -> centavos received with it (without card interest). */
  readonly outras: Readonly<Record<string, number>>;
  readonly changeCents: number;
  readonly floatCents: number;
  readonly suprimentoCents: number;
  readonly sangriaCents: number;
  readonly devolucaoCents: number;
  /** `received`, except `dinheiro`: the cash the drawer should hold. */
  readonly expected: PerMethod;
}

export interface CashClosing {
  /** The four counted forms as typed, then fiado, crediário, outra and vale copied from `received`. */
  readonly counted: Readonly<Record<string, number>>;
  /** Counted minus expected for the four counted forms, 0 for the other methods. */
  readonly difference: PerMethod;
  readonly totalDifference: number;
}

/** The header of a printed report. */
export interface CashReportHeader {
  /** Paper width in mm, 58 or 80. */
  readonly width: number;
  readonly storeName: string;
  readonly terminalName: string | null;
  readonly operatorName: string | null;
  readonly at: number;
}

export type CashReportType = "X" | "Z";

export interface CashReportContext {
  readonly operatorId: string | null;
  readonly terminalId: string | null;
  readonly storeId: string | null;
  readonly at: number;
  /** The report's own id. */
  readonly id: string;
  /** A Z's: the id of its fechamento movement, which sorts after the report's. */
  readonly closingMovementId: string;
}

function zeroPerMethod(): PerMethod {
  return { vale: 0, outra: 0, dinheiro: 0, debito: 0, credito: 0, pix: 0, fiado: 0, crediario: 0 };
}

function isReportMethod(method: string): method is PaymentMethod {
  return (reportMethods as readonly string[]).includes(method);
}

const RECEIVED = "received:";
const OUTRA = "outra:";

/**
 * The totals of the session from its kept totals (`readCashSessionTotals`): the
 * finalised sales of the session, the cancelled sales since it opened, what came in
 * by method (card interest included, change taken off the cash) and by
 * store-defined form, and its movements.
 */
export function computeCashTotals(session: CashSessionState, kept: readonly CashSessionTotal[]): CashTotals {
  const amounts = new Map<string, number>();
  const received = zeroPerMethod();
  const outras: Record<string, number> = {};
  for (const { kind, amount } of kept) {
    amounts.set(kind, amount);
    if (kind.startsWith(RECEIVED)) {
      const method = kind.slice(RECEIVED.length);
      if (isReportMethod(method)) received[method] = amount;
    } else if (kind.startsWith(OUTRA)) {
      outras[kind.slice(OUTRA.length)] = amount;
    }
  }
  const sum = (kind: string) => amounts.get(kind) ?? 0;
  const changeCents = sum("change");
  received.dinheiro -= changeCents;
  const movements = movementCentsOf(kept);
  return {
    sessionId: session.id,
    openedAt: session.openedAt,
    openedBy: session.openedBy,
    sales: sum("sales"),
    grossCents: sum("gross"),
    serviceFeeCents: sum("service_fee"),
    discountCents: sum("discount"),
    cancelledSales: sum("cancelled_sales"),
    cancelledItems: sum("cancelled_items"),
    received,
    outras,
    changeCents,
    floatCents: session.openingFloatCents,
    suprimentoCents: movements.suprimento ?? 0,
    sangriaCents: movements.sangria ?? 0,
    devolucaoCents: movements.devolucao ?? 0,
    expected: { ...received, dinheiro: expectedCash({ ...session, movementCents: movements }) },
  };
}

/** Reads the session's kept totals and computes its totals from them. */
export async function cashTotals(db: LocalDb, session: CashSessionState): Promise<CashTotals> {
  return computeCashTotals(session, await readCashSessionTotals(db, session.id));
}

/** The blind count against the expected amounts: differences form by form. */
export function cashClosing(totals: CashTotals, counted: Partial<CountedAmounts>): CashClosing {
  const difference = zeroPerMethod();
  const typed: Record<string, number> = {};
  for (const form of countedForms) {
    typed[form] = counted[form] ?? 0;
    difference[form] = typed[form] - totals.expected[form];
  }
  return {
    counted: {
      ...typed,
      fiado: totals.received.fiado,
      crediario: totals.received.crediario,
      outra: totals.received.outra,
      vale: totals.received.vale,
    },
    difference,
    totalDifference: countedForms.reduce((sum, form) => sum + difference[form], 0),
  };
}

/**
 * The statements of one X or Z report, run by the caller as one batch: the
 * cash_report row and its cash.report event; for a Z with a closing, also the
 * fechamento movement (its id sorts after the report's), its cash.movement
 * event and cash.closed. The fechamento row takes its session id from the
 * open session itself, so a Z of a session that is already closed fails the
 * whole batch instead of closing it twice.
 */
export function cashReportStatements(type: CashReportType, totals: CashTotals, context: CashReportContext, closing: CashClosing | null = null): Statement[] {
  const { at, terminalId, storeId } = context;
  const operatorId = context.operatorId ?? "";
  const { id } = context;
  const document = {
    id,
    type,
    ...totals,
    operatorId,
    terminalId,
    storeId,
    at,
    closing: type === "Z" ? closing : null,
  };
  const statements: Statement[] = [cashReportInsertStatement(id, totals.sessionId, type, document, at), outboxStatement("cash.report", document, at)];
  if (type !== "Z" || closing === null) return statements;
  const movementId = context.closingMovementId;
  const amountCents = closing.counted.dinheiro ?? 0;
  statements.push(
    openSessionMovementStatement(totals.sessionId, {
      id: movementId,
      type: "fechamento",
      amountCents,
      reason: null,
      operatorId,
      at,
    }),
    outboxStatement(
      "cash.movement",
      {
        id: movementId,
        sessionId: totals.sessionId,
        type: "fechamento",
        amountCents,
        reason: null,
        operatorId,
        at,
        terminalId,
        storeId,
      },
      at,
    ),
    outboxStatement("cash.closed", { sessionId: totals.sessionId, operatorId, terminalId, storeId, at, closing }, at),
  );
  return statements;
}
