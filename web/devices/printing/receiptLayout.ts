// The receipt of a finalised sale as structured lines for the paper's column
// count: the simplified NFC-e printout when the sale has an authorised or
// contingency NFC-e, otherwise a non-fiscal receipt. Centred texts are padded
// with spaces; the headings and the total are marked bold where they are made.
import { spaceAccessKey } from "../../fiscal/accessKeyText";
import { discountValueCents, formatQuantity, lineAfterPromoCents, linePromoCents, type Payment, type Sale, type SaleLine } from "../../domain/sale";
import { crediarioPeriodicity } from "../../domain/crediario";
import { loyaltyReceiptLines } from "../../domain/loyalty";
import { paymentLabel } from "../../domain/payments";
import { formatDocument } from "../../domain/validators";
import type { NfceResult } from "../../records/cloudRecords";
import { amountLine, centre, clip, moneyText, receiptDateTime, wrapWords } from "./layoutText";
import { receiptColumns } from "./paper";
import { boldLine, plain, type PrintLine } from "./printLines";
import type { ReceiptHeader, ReceiptOptions } from "./receiptTypes";

const DANFE_TITLE = "Documento Auxiliar da Nota Fiscal de Consumidor Eletrônica";
const PENDING_NOTE = "NFC-e em emissão: o documento fiscal será enviado assim que possível.";
const INDENT = "    ";

/** The NFC-e that makes the receipt fiscal: authorised or issued in contingency. */
export function fiscalNfce(nfce: NfceResult | null | undefined): NfceResult | null {
  return nfce && (nfce.status === "autorizada" || nfce.status === "contingencia") ? nfce : null;
}

/** YYYY-MM-DD as DD/MM/YYYY. */
function dayMonthYear(date: string): string {
  return date.split("-").reverse().join("/");
}

function isSet<T>(value: T | null | undefined): value is T {
  return value !== null && value !== undefined && value !== "";
}

function paymentsOf(sale: Sale): readonly Payment[] {
  return sale.payments ?? [];
}

class ReceiptText {
  readonly lines: PrintLine[] = [];
  constructor(readonly c: number) {}

  add(...lines: string[]): void {
    this.lines.push(...lines.map(plain));
  }
  rule(): void {
    this.add("-".repeat(this.c));
  }
  centred(text: string): void {
    this.add(centre(text, this.c));
  }
  boldCentred(text: string): void {
    this.lines.push(boldLine(centre(text, this.c)));
  }
  boldAmount(label: string, value: string): void {
    this.lines.push(boldLine(amountLine(label, value, this.c)));
  }
  wrappedCentred(text: string): void {
    for (const piece of wrapWords(text, this.c)) this.centred(piece);
  }
  amount(label: string, value: string): void {
    this.add(amountLine(label, value, this.c));
  }
}

function head(r: ReceiptText, header: ReceiptHeader, fiscal: NfceResult | null): void {
  r.wrappedCentred(header.storeName);
  if (isSet(header.document)) r.centred(`CNPJ/CPF ${formatDocument(header.document)}`);
  if (isSet(header.address)) r.wrappedCentred(header.address);
  r.rule();
  if (!fiscal) {
    r.boldCentred("CUPOM NÃO FISCAL");
    r.rule();
    return;
  }
  r.boldCentred("DANFE NFC-e");
  r.wrappedCentred(DANFE_TITLE);
  r.rule();
  if (fiscal.status === "contingencia") {
    r.centred("EMITIDA EM CONTINGÊNCIA");
    r.centred("Pendente de autorização");
    r.rule();
  }
  if (fiscal.environment === "homologacao") {
    r.centred("EMITIDA EM HOMOLOGAÇÃO");
    r.centred("SEM VALOR FISCAL");
    r.rule();
  }
}

function item(r: ReceiptText, line: SaleLine, number: number): void {
  r.add(...wrapWords(`${String(number).padStart(3, "0")} ${line.name}`, r.c));
  const quantity = `${INDENT}${formatQuantity(line.unit, line.quantity)} x ${moneyText(line.unitPriceCents)}`;
  if (line.cancelled) {
    r.amount(quantity, "CANCELADO");
    return;
  }
  r.amount(quantity, moneyText(line.totalCents));
  for (const serial of line.serials ?? []) {
    r.add(`${INDENT}${/^\d{15}$/.test(serial) ? "IMEI" : "Série"}: ${serial}`);
  }
  if (isSet(line.lote) || isSet(line.validade)) {
    const parts = [isSet(line.lote) ? `Lote ${line.lote}` : null, isSet(line.validade) ? `Val. ${dayMonthYear(line.validade)}` : null].filter(isSet);
    r.add(clip(INDENT + parts.join(" · "), r.c));
  }
  const promo = linePromoCents(line);
  if (promo > 0) r.amount(clip(INDENT + (line.promo?.name || "promoção"), r.c - 12), `-${moneyText(promo)}`);
  const discount = discountValueCents(line.discount, lineAfterPromoCents(line));
  if (discount > 0) r.amount(`${INDENT}desconto`, `-${moneyText(discount)}`);
}

function totals(r: ReceiptText, sale: Sale): void {
  const total = sale.totalCents ?? 0;
  r.rule();
  if ((sale.discountCents ?? 0) > 0) r.amount("Descontos", `-${moneyText(sale.discountCents ?? 0)}`);
  r.boldAmount("TOTAL R$", moneyText(total));
  const fee = sale.serviceFeeCents ?? 0;
  if (fee !== 0) {
    const pct = sale.serviceFee?.pct;
    const pctText = pct ? ` (${String(pct).replace(".", ",")}%)` : "";
    r.amount(`Taxa de serviço${pctText}`, moneyText(fee));
    r.amount("Total a pagar", moneyText(total + fee));
  }
}

function paymentSuffix(payment: Payment): string {
  if (payment.card) {
    const n = payment.card.installments ?? 1;
    return ` ${payment.card.brand}${n > 1 ? ` ${n}x` : ""}`;
  }
  if (payment.method === "pix") {
    if (payment.pix?.status !== "confirmado") return " (a conferir)";
    return isSet(payment.pix.pos) ? " (maquininha)" : "";
  }
  return "";
}

function payment(r: ReceiptText, p: Payment): void {
  r.amount(paymentLabel(p) + paymentSuffix(p), moneyText(p.amountCents));
  const card = p.card;
  if (card && (card.installments ?? 1) > 1 && isSet(card.parcelCents)) {
    r.amount(`  ${card.installments} x ${moneyText(card.parcelCents)}`, "");
  }
  if (card && (isSet(card.nsu) || isSet(card.authorization))) {
    const parts = [isSet(card.nsu) ? `NSU ${card.nsu}` : null, isSet(card.authorization) ? `Aut. ${card.authorization}` : null];
    r.add(`  ${parts.filter(isSet).join(" · ")}`);
  }
  const plan = p.crediario;
  if (plan) {
    if (plan.acrescimoCents) r.amount("  Acréscimo do crediário", moneyText(plan.acrescimoCents));
    r.add(`  ${plan.installments} parcela(s), ${plan.periodicidade} (${crediarioPeriodicity(plan)}):`);
    for (const entry of plan.schedule) {
      r.amount(`  ${entry.n}ª ${dayMonthYear(entry.due)}`, moneyText(entry.amountCents));
    }
  }
  if (card?.interestCents) {
    r.amount("  Juros do parcelamento", moneyText(card.interestCents));
    r.amount("  Total no cartão", moneyText(p.amountCents + card.interestCents));
  }
}

function afterPayments(r: ReceiptText, sale: Sale, header: ReceiptHeader): void {
  if ((sale.changeCents ?? 0) > 0) r.amount("Troco", moneyText(sale.changeCents ?? 0));
  if (isSet(sale.comanda)) {
    r.rule();
    r.add(`Comanda / mesa ${sale.comanda}`);
  }
  if (sale.seller) {
    r.rule();
    r.add(clip(`Vendedor: ${sale.seller.name}`, r.c));
  }
  const customer = sale.customer;
  if (customer) {
    r.rule();
    if (isSet(customer.name)) r.add(clip(`Cliente: ${customer.name}`, r.c));
    if (isSet(customer.document)) {
      r.add(`${customer.document.length === 14 ? "CNPJ" : "CPF"}: ${formatDocument(customer.document)}`);
    }
    if (paymentsOf(sale).some((p) => p.method === "fiado" || p.method === "crediario")) {
      r.add("", clip(`Assinatura: ${"_".repeat(22)}`, r.c));
    }
  }
  const loyalty = loyaltyReceiptLines(sale.fidelidade);
  if (loyalty.length > 0) {
    r.rule();
    r.add("FIDELIDADE");
    // Cashback amounts come as currency texts with a no-break space, which
    // code page PC850 as encoded here would print as "?": print a plain space.
    for (const { label, value } of loyalty) r.amount(label, value.replace(/\u00a0/g, " "));
  }
  r.rule();
  r.centred(receiptDateTime(sale.completedAt ?? Date.now()));
  const who = [header.terminalName, header.operatorName].filter(isSet).join(" · ");
  if (who) r.centred(who);
  r.centred(`Venda ${sale.id.slice(0, 13)}`);
}

function fiscalTrailer(r: ReceiptText, sale: Sale, nfce: NfceResult, footer: string | null | undefined): void {
  r.rule();
  r.centred(`NFC-e nº ${String(nfce.numero).padStart(9, "0")} Série ${String(nfce.serie).padStart(3, "0")}`);
  r.centred(receiptDateTime(sale.completedAt ?? Date.now()));
  r.centred("Consulte pela Chave de Acesso em");
  if (isSet(nfce.consultaUrl)) r.wrappedCentred(nfce.consultaUrl);
  r.wrappedCentred(spaceAccessKey(nfce.chave));
  r.centred("CONSUMIDOR NÃO IDENTIFICADO");
  if (isSet(nfce.protocolo)) r.centred(`Protocolo de autorização ${nfce.protocolo}`);
  footerLines(r, footer);
}

function nonFiscalTrailer(r: ReceiptText, nfce: NfceResult | null | undefined, footer: string | null | undefined): void {
  if (nfce?.status === "pendente") {
    r.add("");
    r.wrappedCentred(PENDING_NOTE);
  }
  footerLines(r, footer);
  r.add("");
  r.boldCentred("NÃO É DOCUMENTO FISCAL");
}

function footerLines(r: ReceiptText, footer: string | null | undefined): void {
  if (!isSet(footer)) return;
  r.add("");
  r.wrappedCentred(footer);
}

function tefReceipts(r: ReceiptText, sale: Sale): void {
  for (const p of paymentsOf(sale)) {
    const lines = p.card?.comprovante ?? [];
    if (lines.length === 0) continue;
    r.rule();
    r.add(...lines);
  }
}

/**
 * The receipt of a finalised sale as lines of at most the paper's column count
 * (see the exceptions in the layout), each with its own style.
 */
export function receiptLines(sale: Sale, header: ReceiptHeader, options: ReceiptOptions): PrintLine[] {
  const r = new ReceiptText(receiptColumns(options.width));
  const fiscal = fiscalNfce(options.nfce);
  head(r, header, fiscal);
  sale.lines.forEach((line, i) => item(r, line, i + 1));
  totals(r, sale);
  for (const p of paymentsOf(sale)) payment(r, p);
  afterPayments(r, sale, header);
  if (fiscal) fiscalTrailer(r, sale, fiscal, options.footer);
  else nonFiscalTrailer(r, options.nfce, options.footer);
  tefReceipts(r, sale);
  return r.lines;
}
