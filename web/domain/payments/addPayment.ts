// Adding and removing payments. Both answer a new sale; the sale passed in is
// left as it was.
import type { StoredVoucher } from "../../data/voucherStore";
import type { CustomerCredit } from "../customers";
import { SaleError, activeLines, saleTotalCents, type Sale } from "../sale";
import { amountMissing } from "./amounts";
import { outraFormaTPagLabels, type IdentifiedPayment, type Payment } from "../../records/payment";

/**
 * What a payment is checked against besides the sale: read by the caller just
 * before (`readPaymentChecks`), so `addPayment` itself stays pure.
 */
export interface PaymentChecks {
  /** The instant the payment is taken: a voucher must not be expired at it. */
  readonly now: number;
  /** For a vale payment: the stored voucher of its code, null when the register has none. */
  readonly voucher?: StoredVoucher | null;
  /** For fiado and crediário: the customer's credit, null when the customer is not on this register. */
  readonly credit?: CustomerCredit | null;
}

function isSet(text: string | null | undefined): boolean {
  return typeof text === "string" && text !== "";
}

/** The method's own details are missing or wrong. */
function detailsMissing(payment: Payment): boolean {
  switch (payment.method) {
    case "debito":
    case "credito":
      return !isSet(payment.card?.brand);
    case "vale":
      return !isSet(payment.vale?.code);
    case "outra":
      return !isSet(payment.forma?.nome) || !Object.hasOwn(outraFormaTPagLabels, payment.forma?.tPag ?? "");
    case "pix":
      return !isSet(payment.pix?.brCode) || !isSet(payment.pix?.confirmedBy);
    case "dinheiro":
    case "fiado":
    case "crediario":
      return false;
    default:
      // Not one of the known methods.
      return true;
  }
}

const wholeAtLeast = (value: unknown, min: number): boolean => typeof value === "number" && Number.isSafeInteger(value) && value >= min;

/**
 * A plan is wrong without a schedule of `installments` whole, non-negative
 * instalments, with a surcharge that is a whole number 0 or more, or when the
 * schedule, the amount with its surcharge and the plan's total disagree.
 */
function crediarioPlanWrong(payment: Payment): boolean {
  const plan = payment.crediario;
  if (!plan || !Array.isArray(plan.schedule)) return true;
  if (!wholeAtLeast(plan.installments, 1) || plan.schedule.length !== plan.installments) return true;
  if (!wholeAtLeast(plan.acrescimoCents, 0)) return true;
  if (!plan.schedule.every((parcel) => wholeAtLeast(parcel?.amountCents, 0))) return true;
  const scheduled = plan.schedule.reduce((sum, parcel) => sum + parcel.amountCents, 0);
  const total = payment.amountCents + plan.acrescimoCents;
  return scheduled !== total || plan.totalCents !== total;
}

/** What a fiado or crediário payment takes of the customer's credit: a crediário with its surcharge. */
export function creditTakenCents(payment: Payment): number {
  if (payment.method === "fiado") return payment.amountCents;
  if (payment.method === "crediario") return payment.amountCents + (payment.crediario?.acrescimoCents ?? 0);
  return 0;
}

/** The customer's credit this sale's fiado and crediário payments already take. */
export function saleCreditTakenCents(sale: Sale): number {
  return (sale.payments ?? []).reduce((sum, p) => sum + creditTakenCents(p), 0);
}

/** The credit left for this sale: the customer's available credit less what the sale already took. */
export function creditLeftForSale(credit: CustomerCredit | null | undefined, sale: Sale): number {
  return Math.max(0, (credit?.available ?? 0) - saleCreditTakenCents(sale));
}

/** What is left on the voucher for this sale: its balance less the sale's earlier payments with that code. */
export function voucherLeftForSale(voucher: StoredVoucher, sale: Sale): number {
  const spent = (sale.payments ?? []).filter((p) => p.method === "vale" && p.vale?.code === voucher.code).reduce((sum, p) => sum + p.amountCents, 0);
  return Math.max(0, voucher.balanceCents - spent);
}

function checkVoucher(sale: Sale, payment: Payment, checks: PaymentChecks | undefined): void {
  const voucher = checks?.voucher;
  if (!voucher || voucher.code !== payment.vale?.code) throw new SaleError("vale-inexistente");
  if (voucher.expiresAt < checks!.now) throw new SaleError("vale-vencido");
  if (payment.amountCents > voucherLeftForSale(voucher, sale)) throw new SaleError("vale-sem-saldo");
}

function authorisedAboveCredit(payment: Payment): boolean {
  return payment.method === "fiado" ? isSet(payment.fiado?.authorizedBy) : isSet(payment.crediario?.authorizedBy);
}

/**
 * The sale with the payment appended. Refuses,
 * in this order: venda-vazia, pagamento-invalido (amount), ja-pago,
 * pagamento-acima (only cash may pass what is missing), pagamento-invalido
 * (details), fiado-sem-cliente, pagamento-invalido (crediário plan); then a
 * voucher unknown (vale-inexistente), expired (vale-vencido) or without the
 * amount left after this sale's earlier payments of that code
 * (vale-sem-saldo); and a fiado or crediário above the customer's credit
 * left after this sale's own fiado and crediário, unless an authoriser
 * allowed it (credito-insuficiente).
 */
export function addPayment(sale: Sale, payment: IdentifiedPayment, checks?: PaymentChecks): Sale {
  if (activeLines(sale).length === 0 || saleTotalCents(sale) <= 0) throw new SaleError("venda-vazia");
  if (!Number.isSafeInteger(payment.amountCents) || payment.amountCents <= 0) {
    throw new SaleError("pagamento-invalido");
  }
  const missing = amountMissing(sale);
  if (missing === 0) throw new SaleError("ja-pago");
  if (payment.method !== "dinheiro" && payment.amountCents > missing) throw new SaleError("pagamento-acima");
  if (detailsMissing(payment)) throw new SaleError("pagamento-invalido");
  if ((payment.method === "fiado" || payment.method === "crediario") && !isSet(sale.customer?.id)) {
    throw new SaleError("fiado-sem-cliente");
  }
  if (payment.method === "crediario" && crediarioPlanWrong(payment)) throw new SaleError("pagamento-invalido");
  if (payment.method === "vale") checkVoucher(sale, payment, checks);
  if ((payment.method === "fiado" || payment.method === "crediario") && !authorisedAboveCredit(payment)) {
    if (creditTakenCents(payment) > creditLeftForSale(checks?.credit, sale)) throw new SaleError("credito-insuficiente");
  }
  const added: Payment = isCreditPayment(payment) ? { ...payment, customerId: sale.customer!.id! } : payment;
  return { ...sale, payments: [...(sale.payments ?? []), added] };
}

/** The payment as `addPayment` takes it: its own id kept, else one from `newId`. */
export function identifiedPayment(payment: Payment, newId: () => string): IdentifiedPayment {
  return isSet(payment.id) ? (payment as IdentifiedPayment) : { ...payment, id: newId() };
}

/** Whether the payment takes the customer's credit (fiado or crediário). */
export function isCreditPayment(payment: Pick<Payment, "method">): boolean {
  return payment.method === "fiado" || payment.method === "crediario";
}

/**
 * Why a fiado or crediário payment of the sale cannot be recorded as it is: the
 * sale has no identified customer ("fiado-sem-cliente"), or its customer is not the
 * one whose credit the payment was checked against ("fiado-outro-cliente"); null
 * when every such payment lands on its own customer.
 */
export function creditCustomerRefusal(sale: Sale): "fiado-sem-cliente" | "fiado-outro-cliente" | null {
  const credit = (sale.payments ?? []).filter(isCreditPayment);
  if (credit.length === 0) return null;
  const id = sale.customer?.id;
  if (!isSet(id)) return "fiado-sem-cliente";
  return credit.some((p) => p.customerId !== undefined && p.customerId !== id) ? "fiado-outro-cliente" : null;
}

/** The sale without the payment of that id; the same sale when there is none. */
export function removePayment(sale: Sale, paymentId: string): Sale {
  const payments = sale.payments ?? [];
  if (!payments.some((p) => p.id === paymentId)) return sale;
  return { ...sale, payments: payments.filter((p) => p.id !== paymentId) };
}
