// The slip of a return refunded in cash: what came back, what left the drawer
// and the customer's signature, kept by the store with the day's cash.
import type { SaleReturn } from "../../domain/returns";
import { formatQuantity } from "../../domain/sale/format";
import { amountLine, centre, moneyText, receiptDateTime, wrapWords } from "./layoutText";
import { boldLine, plain, type PrintLine } from "./printLines";

export interface RefundSlipHeader {
  /** The store's name, empty when the register has none. */
  readonly storeName: string;
  readonly terminalName?: string | null;
  readonly operatorName?: string | null;
}

/** The lines of the cash refund slip for `columns` characters (32 on 58 mm paper, 48 on 80 mm). */
export function cashRefundSlipLines(
  ret: Pick<SaleReturn, "saleId" | "items" | "totalCents" | "reason" | "at">,
  header: RefundSlipHeader,
  columns: number,
): PrintLine[] {
  const rule = plain("-".repeat(columns));
  const lines: PrintLine[] = [];
  if (header.storeName !== "") lines.push(plain(centre(header.storeName, columns)));
  lines.push(rule, boldLine(centre("DEVOLUÇÃO EM DINHEIRO", columns)), rule);
  lines.push(plain(amountLine("Venda", ret.saleId.slice(0, 13), columns)));
  lines.push(plain(amountLine("Devolução", receiptDateTime(ret.at), columns)));
  if (header.terminalName) lines.push(plain(amountLine("Caixa", header.terminalName, columns)));
  if (header.operatorName) lines.push(plain(amountLine("Operador", header.operatorName, columns)));
  lines.push(rule);
  for (const item of ret.items) {
    const value = moneyText(item.valueCents);
    const words = wrapWords(`${formatQuantity(item.unit, item.quantity)} ${item.name}`, columns - value.length - 1);
    words.forEach((text, i) => lines.push(plain(i === words.length - 1 ? amountLine(text, value, columns) : text)));
  }
  lines.push(rule);
  lines.push(boldLine(amountLine("TOTAL DEVOLVIDO R$", moneyText(ret.totalCents), columns)));
  for (const text of wrapWords(`Motivo: ${ret.reason}`, columns)) lines.push(plain(text));
  lines.push(plain(""), ...wrapWords("Recebi o valor acima em dinheiro.", columns).map(plain), plain(""), plain(""));
  lines.push(plain("_".repeat(columns)), plain(centre("Assinatura do cliente", columns)), rule);
  lines.push(plain(centre("NÃO É DOCUMENTO FISCAL", columns)));
  return lines;
}
