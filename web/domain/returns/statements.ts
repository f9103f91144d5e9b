// The statements that record one return with its refund.
import { openSessionMovementStatement } from "../../data/cashStore";
import type { Statement } from "../../data/localDb";
import { outboxStatement, type AuditEvent } from "../../data/outbox";
import { returnInsertStatement, voucherInsertStatement } from "../../data/returnStore";
import { toMilli } from "../money";
import { ReturnError, type ReturnableSale, type SaleReturn } from "./types";
import { returnLineValue, returnRefusal } from "./value";

export const returnTexts = {
  semItens: "Escolha os itens que voltam",
  semCaixa: "Abra o caixa para devolver em dinheiro",
  outraVenda: "A devolução não é desta venda",
  itemInvalido: "Item que não está na venda ou foi cancelado",
  acimaDoVendido: "Quantidade acima do que ainda pode voltar",
  valorAcima: "Valor da devolução acima do que o item valeu",
  valeDiferente: "O vale precisa ter o valor da devolução",
  destinoInvalido: "Escolha vale-troca ou dinheiro",
  jaRegistrada: "Esta devolução já foi registrada",
} as const;

/**
 * The checks a return must pass against the sale it comes from and what earlier
 * returns took of it: every item a line of the sale that was not cancelled,
 * quantities above 0 and not above what is left of the line, values not above
 * what the quantities are worth, the total the sum of the items, a voucher of
 * exactly the total. Answers the refusal text, or null.
 */
export function returnMismatch(ret: SaleReturn, returnable: ReturnableSale): string | null {
  const { sale, devolvido } = returnable;
  if (ret.saleId !== sale.id) return returnTexts.outraVenda;
  if (returnable.returns.some((r) => r.id === ret.id)) return returnTexts.jaRegistrada;
  const refusal = returnRefusal(sale);
  if (refusal) return refusal;
  const taken = new Map<string, number>();
  let sum = 0;
  for (const item of ret.items) {
    const line = sale.lines.find((l) => l.lineId === item.lineId);
    if (!line || line.cancelled) return returnTexts.itemInvalido;
    if (!(item.quantity > 0)) return returnTexts.semItens;
    const before = (devolvido[item.lineId] ?? 0) + (taken.get(item.lineId) ?? 0);
    if (toMilli(before) + toMilli(item.quantity) > toMilli(line.quantity)) return returnTexts.acimaDoVendido;
    if (!Number.isSafeInteger(item.valueCents) || item.valueCents < 0) return returnTexts.valorAcima;
    if (item.valueCents > returnLineValue(sale, line, item.quantity, before)) return returnTexts.valorAcima;
    taken.set(item.lineId, (taken.get(item.lineId) ?? 0) + item.quantity);
    sum += item.valueCents;
  }
  if (sum !== ret.totalCents) return returnTexts.valorAcima;
  if (ret.destino === "vale") {
    if (ret.voucher === null || ret.voucher.valueCents !== ret.totalCents) return returnTexts.valeDiferente;
  } else if (ret.destino !== "dinheiro" || ret.voucher !== null) {
    return returnTexts.destinoInvalido;
  }
  return null;
}

function itemText(item: SaleReturn["items"][number]): string {
  return `${item.quantity} ${item.unit} ${item.name}`;
}

/**
 * The statements of a return, run by the caller as one batch: the sale_return
 * row, sale.returned, the audit event, then the voucher (never replacing one:
 * a code already present fails the batch) or the devolução cash movement with
 * its event, taken from the session only while it is open (a closed session
 * fails the batch). Refuses with ReturnError before building anything.
 */
export function returnStatements(ret: SaleReturn, returnable: ReturnableSale, cashMovementId: string): Statement[] {
  if (ret.items.length === 0 || !(ret.totalCents > 0)) throw new ReturnError(returnTexts.semItens);
  const mismatch = returnMismatch(ret, returnable);
  if (mismatch) throw new ReturnError(mismatch);
  if (ret.destino === "dinheiro" && ret.cashSessionId === null) throw new ReturnError(returnTexts.semCaixa);
  const { at } = ret;
  const audit: AuditEvent = {
    action: "venda.devolucao",
    actorType: "usuario",
    actorId: ret.by,
    authorizedBy: ret.authorizedBy,
    terminalId: ret.terminalId,
    storeId: ret.storeId,
    entityType: "sale",
    entityId: ret.saleId,
    data: { motivo: ret.reason, destino: ret.destino, totalCents: ret.totalCents, itens: ret.items.map(itemText) },
    occurredAt: at,
  };
  const statements: Statement[] = [
    returnInsertStatement(ret.id, ret.saleId, JSON.stringify(ret), at),
    outboxStatement("sale.returned", ret, at),
    outboxStatement("audit.event", audit, at),
  ];
  if (ret.voucher) {
    statements.push(
      voucherInsertStatement({
        code: ret.voucher.code,
        balanceCents: ret.voucher.valueCents,
        expiresAt: ret.voucher.expiresAt,
        customerId: ret.customerId,
      }),
    );
  }
  if (ret.destino === "dinheiro" && ret.cashSessionId !== null) {
    const id = cashMovementId;
    statements.push(
      openSessionMovementStatement(ret.cashSessionId, {
        id,
        type: "devolucao",
        amountCents: ret.totalCents,
        reason: ret.saleId,
        operatorId: ret.by,
        at,
      }),
      outboxStatement(
        "cash.movement",
        {
          id,
          sessionId: ret.cashSessionId,
          type: "devolucao",
          amountCents: ret.totalCents,
          reason: ret.saleId,
          operatorId: ret.by,
          at,
          terminalId: ret.terminalId,
          storeId: ret.storeId,
        },
        at,
      ),
    );
  }
  return statements;
}
