import type { Statement } from "../../data/localDb";
import { outboxStatement, type AuditEvent } from "../../data/outbox";
import { saleRecordInsertStatement } from "../../data/saleRecords";
import { isDrawableSale } from "./drawable";
import { SaleError } from "./error";
import type { DiscountTarget } from "./discountLimit";
import { activeLines, lineNetCents, saleTotalCents } from "./totals";
import type { AuditIds, Discount, Sale, SaleCancellation, SaleLine } from "../../records/sale";

interface SaleAuditInput {
  readonly action: string;
  readonly actorId: string;
  readonly authorizedBy: string;
  readonly saleId: string;
  readonly data: Record<string, unknown>;
  readonly at: number;
}

function saleAuditStatement(input: SaleAuditInput, ids: AuditIds): Statement {
  const event: AuditEvent = {
    action: input.action,
    actorType: "usuario",
    actorId: input.actorId,
    authorizedBy: input.authorizedBy,
    terminalId: ids.terminalId,
    storeId: ids.storeId,
    entityType: "sale",
    entityId: input.saleId,
    data: input.data,
    occurredAt: input.at,
  };
  return outboxStatement("audit.event", event, input.at);
}

/** The audit event of a cancelled line (sale and line as they were before), executed by itself. */
export function itemCancelAuditStatement(saleBefore: Sale, lineBefore: SaleLine, cancellation: SaleCancellation, ids: AuditIds): Statement {
  return saleAuditStatement(
    {
      action: "venda.item_cancelado",
      actorId: cancellation.by,
      authorizedBy: cancellation.authorizedBy,
      saleId: saleBefore.id,
      data: {
        motivo: cancellation.reason,
        item: lineBefore.name,
        quantidade: lineBefore.quantity,
        totalCents: lineNetCents(lineBefore),
      },
      at: cancellation.at,
    },
    ids,
  );
}

/**
 * The statements of a sale cancellation, to run as one batch: the immutable
 * record, the sale.cancelled event and the audit event. A sale whose lines are
 * all cancelled can be cancelled; one without lines is "venda-vazia". A sale whose
 * values cannot be totalled (`isDrawableSale`) is recorded without `totalCents`,
 * and its audit event carries a null total.
 */
export function cancelSaleStatements(sale: Sale, cancellation: SaleCancellation, ids: AuditIds): Statement[] {
  if ((sale.lines ?? []).length === 0) throw new SaleError("venda-vazia");
  // A stored sale whose values are out of range is recorded as it was, without a total.
  const totalCents = isDrawableSale(sale) ? saleTotalCents(sale) : null;
  const cancelled: Sale = { ...sale, status: "cancelada", cancelled: cancellation, ...(totalCents !== null ? { totalCents } : {}) };
  return [
    saleRecordInsertStatement(sale.id, "cancelada", cancelled, cancellation.at),
    outboxStatement("sale.cancelled", cancelled, cancellation.at),
    saleAuditStatement(
      {
        action: "venda.cancelada",
        actorId: cancellation.by,
        authorizedBy: cancellation.authorizedBy,
        saleId: sale.id,
        data: { motivo: cancellation.reason, totalCents, itens: activeLines(sale).length },
        at: cancellation.at,
      },
      ids,
    ),
  ];
}

export interface DiscountAuthorization {
  readonly sale: Sale;
  readonly target: DiscountTarget;
  readonly discount: Discount;
  readonly operatorId: string;
  readonly authorizerId: string;
  readonly at: number;
}

/** The audit event of a discount given above the giver's limit, executed by itself. */
export function discountAuthorizedAuditStatement(authorization: DiscountAuthorization, ids: AuditIds): Statement {
  const { sale, target, discount } = authorization;
  const line = target.kind === "item" ? (sale.lines ?? []).find((l) => l.lineId === target.lineId) : undefined;
  return saleAuditStatement(
    {
      action: "venda.desconto_autorizado",
      actorId: authorization.operatorId,
      authorizedBy: authorization.authorizerId,
      saleId: sale.id,
      data: { alvo: target.kind, item: line?.name ?? null, tipo: discount.kind, valor: discount.value },
      at: authorization.at,
    },
    ids,
  );
}
