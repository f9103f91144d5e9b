// The slip of a sangria or suprimento: what left or entered the drawer, when, by
// whom and why, with a line to sign; it goes with the cash to the safe or stays
// in the drawer.
import { amountLine, centre, moneyText, receiptDateTime, wrapWords } from "./layoutText";
import { receiptColumns } from "./paper";
import { boldLine, plain, type PrintLine } from "./printLines";

export interface CashMovementSlip {
  readonly type: "sangria" | "suprimento";
  readonly amountCents: number;
  readonly reason: string;
  /** The cash the drawer should hold after the movement. */
  readonly expectedAfterCents: number;
  readonly at: number;
}

export interface CashMovementSlipHeader {
  /** 58 or 80 mm. */
  readonly width: number;
  readonly storeName: string;
  readonly terminalName: string | null;
  readonly operatorName: string | null;
}

/** The slip's lines for the paper's column count; the title and the amount are bold. */
export function cashMovementSlipLines(slip: CashMovementSlip, header: CashMovementSlipHeader): PrintLine[] {
  const c = receiptColumns(header.width);
  const rule = plain("-".repeat(c));
  const amount = (label: string, value: string) => plain(amountLine(label, value, c));
  return [
    plain(centre(header.storeName, c)),
    boldLine(centre(slip.type === "sangria" ? "SANGRIA" : "SUPRIMENTO", c)),
    rule,
    amount("Caixa", header.terminalName ?? ""),
    amount("Data", receiptDateTime(slip.at)),
    amount("Operador", header.operatorName ?? ""),
    rule,
    boldLine(amountLine("Valor", moneyText(slip.amountCents), c)),
    ...wrapWords("Motivo: " + slip.reason, c).map(plain),
    amount("Esperado na gaveta", moneyText(slip.expectedAfterCents)),
    rule,
    plain(""),
    plain(""),
    plain(centre("_".repeat(Math.min(30, c)), c)),
    plain(centre("Assinatura", c)),
    rule,
    plain(centre("NÃO É DOCUMENTO FISCAL", c)),
  ];
}
