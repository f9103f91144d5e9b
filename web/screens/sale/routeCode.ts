// Where one scanned code goes on the sale screen: decided from the code, the open
// dialog and a few facts of the moment, before anything is read from the database.
// The screen carries the answer out; keeping the decision apart lets every case of
// the order be checked as a table.
import { classifyCode, parseAim, type AimRead } from "../../devices/codes";
import { isSaleReceiptCode } from "../../devices/printing/receiptCode";
import { accessKeyFromQrUrl, isExpired, parseGs1, type Gs1Read } from "../../domain/gs1";

export const RECEIPT_CODE_MESSAGE = "Cupom de venda: para trocar, abra a troca (Menu → Troca / devolução)";

/** What the screen does with one code. */
export type CodeRoute =
  /** After a Z closing: nothing at all. */
  | { kind: "ignorar" }
  /** Hardware test open: the read goes first in its list. */
  | { kind: "leituraHardware"; read: AimRead }
  /** Price check open: the price of the read code. */
  | { kind: "consultarPreco"; code: string }
  /** IMEI dialog open: the code is that unit's serial. */
  | { kind: "imei"; code: string }
  /** Labels dialog open: the code joins the label list. */
  | { kind: "etiqueta"; code: string }
  /** Returns dialog open: the receipt code goes to it (window event varu-troca). */
  | { kind: "cupomParaTroca"; code: string }
  /** No dialog, operator present: the returns dialog opens with the receipt code. */
  | { kind: "abrirTroca"; code: string }
  /** A receipt code anywhere else: only the message. */
  | { kind: "cupomAviso"; message: string }
  /** Payment screen open: a voucher code goes to its input (window event varu-vale). */
  | { kind: "vale"; code: string }
  /** The steps below close any other dialog first. */
  | { kind: "nfce"; message: string }
  | { kind: "vencido"; message: string }
  | { kind: "gs1"; gs1: Gs1Read }
  | { kind: "produto"; code: string; valid: boolean }
  | { kind: "indicacao"; value: string }
  | { kind: "cliente"; value: string }
  | { kind: "comanda"; value: string }
  | { kind: "outro"; message: string };

export interface RouteContext {
  zClosed: boolean;
  /** The open dialog's kind, null when none. */
  dialog: string | null;
  operatorPresent: boolean;
  today: Date;
}

/** The message of an NFC-e consultation address's access key. */
export function nfceKeyMessage(key: string): string {
  const numero = Number(key.slice(25, 34));
  const serie = Number(key.slice(22, 25));
  const mes = key.slice(4, 6);
  const ano = key.slice(2, 4);
  const cnpj = key.slice(6, 20);
  return `NFC-e nº ${numero}, série ${serie}, de ${mes}/20${ano} (CNPJ ${cnpj}): consulte em Notas fiscais no painel`;
}

function brDate(iso: string): string {
  const [y, m, d] = iso.split("-");
  return `${d}/${m}/${y}`;
}

export function expiredMessage(gs1: Gs1Read): string {
  const lote = gs1.lote ? ` (lote ${gs1.lote})` : "";
  return `Produto vencido em ${brDate(gs1.validade ?? "")}${lote}: não pode ser vendido`;
}

/** Whether the route leaves the open dialog in place (the others close it before acting). */
export function keepsDialog(route: CodeRoute): boolean {
  switch (route.kind) {
    case "ignorar":
    case "leituraHardware":
    case "consultarPreco":
    case "imei":
    case "etiqueta":
    case "cupomParaTroca":
    case "abrirTroca":
    case "cupomAviso":
    case "vale":
      return true;
    default:
      return false;
  }
}

/** The route of one code as received (with any AIM identifier still in front). */
export function routeCode(raw: string, context: RouteContext): CodeRoute {
  if (context.zClosed) return { kind: "ignorar" };
  const read = parseAim(raw);
  const dialog = context.dialog;
  if (dialog === "hardware") return { kind: "leituraHardware", read };
  if (dialog === "preco") return { kind: "consultarPreco", code: read.code };
  if (isSaleReceiptCode(raw)) {
    if (dialog === "troca") return { kind: "cupomParaTroca", code: raw };
    if (dialog === null && context.operatorPresent) return { kind: "abrirTroca", code: raw };
    return { kind: "cupomAviso", message: RECEIPT_CODE_MESSAGE };
  }
  if (dialog === "pagamento" && raw.toUpperCase().startsWith("VALE-")) return { kind: "vale", code: raw };
  // A serial or a label code scanned into its own dialog is that dialog's input, not a product.
  if (dialog === "serie") return { kind: "imei", code: read.code };
  if (dialog === "etiquetas") return { kind: "etiqueta", code: read.code };
  const key = accessKeyFromQrUrl(raw);
  if (key !== null) return { kind: "nfce", message: nfceKeyMessage(key) };
  const gs1 = parseGs1(raw);
  if (gs1 !== null) {
    if (isExpired(gs1.validade, context.today)) return { kind: "vencido", message: expiredMessage(gs1) };
    return { kind: "gs1", gs1 };
  }
  const classified = classifyCode(read.code);
  switch (classified.kind) {
    case "produto":
      return { kind: "produto", code: read.code, valid: read.valid };
    case "indicacao":
    case "cliente":
    case "comanda":
      return { kind: classified.kind, value: classified.value };
    default: {
      const name = classified.kind.charAt(0).toUpperCase() + classified.kind.slice(1);
      return { kind: "outro", message: `${name} ${classified.value}: disponível em breve` };
    }
  }
}
