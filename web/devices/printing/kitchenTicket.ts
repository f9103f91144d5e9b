// The kitchen order ticket of one comanda order for one kitchen sector.
import { EscPosBuilder } from "./escpos";
import { clip } from "./layoutText";
import { receiptColumns } from "./paper";
import { appendLines, type PrintLine } from "./printLines";

export interface KitchenOrderLine {
  readonly name: string;
  readonly quantity: number;
  readonly unit: string;
  readonly cancelled?: unknown;
  readonly obs?: string | null;
}

export interface KitchenOrder {
  /** The comanda's number. */
  readonly numero: number | string;
  readonly lines: readonly KitchenOrderLine[];
  /** The attendant's name. */
  readonly atendente?: string | null;
  readonly at: number;
  /** The kitchen sector's name. */
  readonly setor?: string | null;
}

function two(n: number): string {
  return String(n).padStart(2, "0");
}

/** "2x" for a whole quantity, else the number with a decimal comma and the unit: "0,5 kg". */
export function kitchenQuantity(quantity: number, unit: string): string {
  if (Number.isInteger(quantity)) return `${quantity}x`;
  return `${String(quantity).replace(".", ",")} ${unit.toLowerCase()}`;
}

/** The ticket's lines: comanda in double size, sector in bold capitals, time and attendant, then the items. */
export function kitchenTicketLines(order: KitchenOrder, width = 80): PrintLine[] {
  const c = receiptColumns(width);
  const at = new Date(order.at);
  const time = `${two(at.getHours())}:${two(at.getMinutes())}`;
  const rule: PrintLine = { text: "-".repeat(c), bold: false, align: "left" };
  const lines: PrintLine[] = [{ text: `COMANDA ${order.numero}`, bold: false, align: "center", double: true }];
  if (order.setor) lines.push({ text: clip(order.setor.toLocaleUpperCase("pt-BR"), c), bold: true, align: "center" });
  lines.push({ text: clip(order.atendente ? `${time} · ${order.atendente}` : time, c), bold: false, align: "center" }, rule);
  for (const line of order.lines) {
    if (line.cancelled) continue;
    lines.push({ text: clip(`${kitchenQuantity(line.quantity, line.unit)} ${line.name}`, c), bold: true, align: "left" });
    if (line.obs) lines.push({ text: clip(`   > ${line.obs}`, c), bold: false, align: "left" });
  }
  lines.push(rule);
  return lines;
}

/** The kitchen ticket job of one order. */
export function buildKitchenTicket(order: KitchenOrder, width = 80): Uint8Array {
  return appendLines(new EscPosBuilder(), kitchenTicketLines(order, width)).feed(3).cut().build();
}
