// Finalisation: the finalised sale and the statements that record it for good,
// run by the caller as one transaction.
import type { Statement } from "../../data/localDb";
import { outboxStatement } from "../../data/outbox";
import { saleRecordInsertStatement } from "../../data/saleRecords";
import { isVoucherShortfall, voucherDebitStatements } from "../../data/voucherStore";
import { isCashClosedFailure, openSessionGuardStatement } from "../../data/cashStore";
import { cashMovementStatements } from "../cash/movements";
import { SaleError, activeLines, saleServiceFeeCents, saleTotalCents, totalDiscountCents, type Sale } from "../sale";
import { creditCustomerRefusal } from "./addPayment";
import { amountMissing, amountPaid, cashKeptCents, changeDue, nonCashPaidCents } from "./amounts";
import type { FinalizeContext } from "../../records/payment";

// The keys finalisation adds, in the order they follow the sale's own keys.
const finalKeys = [
  "status",
  "operatorId",
  "terminalId",
  "storeId",
  "cashSessionId",
  "completedAt",
  "totalCents",
  "serviceFeeCents",
  "discountCents",
  "changeCents",
] as const;

/** The sale as it is recorded: the sale's own keys, then the finalisation's. */
export function finalizedSale(sale: Sale, ctx: Omit<FinalizeContext, "cashMovementId">): Sale {
  const own: Record<string, unknown> = { ...sale };
  for (const key of finalKeys) delete own[key];
  return {
    ...(own as unknown as Sale),
    status: "finalizada",
    operatorId: ctx.operatorId,
    terminalId: ctx.terminalId,
    storeId: ctx.storeId,
    cashSessionId: ctx.cashSessionId,
    completedAt: ctx.at,
    totalCents: saleTotalCents(sale),
    serviceFeeCents: saleServiceFeeCents(sale),
    discountCents: totalDiscountCents(sale),
    changeCents: changeDue(sale),
  };
}

/**
 * The statements of a finalised sale, in order: a guard that fails the batch
 * when the cash session is closed (it has a fechamento) or unknown, its
 * sale_record row, its sale.completed event, the guarded debit of each voucher
 * payment (the batch fails when a voucher is unknown, expired at `at` or cannot
 * cover the payment), and, when cash stays in the drawer, the venda_dinheiro
 * movement with its event. Refuses venda-vazia, falta-pagar, pagamento-acima
 * when the change is more than the cash paid, and fiado-sem-cliente or
 * fiado-outro-cliente when a fiado or crediário would land on no customer or on
 * another than the one whose credit was checked. `finalizeFailureCode` words a
 * failed batch.
 */
export function finalizeSaleStatements(sale: Sale, ctx: FinalizeContext): Statement[] {
  if (activeLines(sale).length === 0) throw new SaleError("venda-vazia");
  if (amountMissing(sale) > 0) throw new SaleError("falta-pagar");
  if (amountPaid(sale) - nonCashPaidCents(sale) < changeDue(sale)) throw new SaleError("pagamento-acima");
  const creditRefusal = creditCustomerRefusal(sale);
  if (creditRefusal !== null) throw new SaleError(creditRefusal);
  const record = finalizedSale(sale, ctx);
  const statements: Statement[] = [
    openSessionGuardStatement(ctx.cashSessionId),
    saleRecordInsertStatement(sale.id, "finalizada", record, ctx.at),
    outboxStatement("sale.completed", record, ctx.at),
  ];
  for (const payment of sale.payments ?? []) {
    if (payment.method !== "vale" || !payment.vale?.code) continue;
    statements.push(...voucherDebitStatements(payment.vale.code, payment.amountCents, ctx.at));
  }
  const kept = cashKeptCents(sale);
  if (kept > 0) {
    statements.push(
      ...cashMovementStatements(
        ctx.cashSessionId,
        { id: ctx.cashMovementId, type: "venda_dinheiro", amountCents: kept, reason: sale.id, operatorId: ctx.operatorId, at: ctx.at },
        ctx,
      ),
    );
  }
  return statements;
}

/**
 * The sale refusal code of a failed finalisation batch: "caixa-fechado" when
 * the cash session was closed, "vale-sem-saldo" when a voucher could not cover
 * its payment; null for any other failure, which passes through as it is.
 */
export function finalizeFailureCode(error: unknown): string | null {
  if (isCashClosedFailure(error)) return "caixa-fechado";
  if (isVoucherShortfall(error)) return "vale-sem-saldo";
  return null;
}
