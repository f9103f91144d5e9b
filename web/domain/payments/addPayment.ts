// Adding and removing payments. Both answer a new sale; the sale passed in is
// left as it was.
import { newId } from "../../data/ids";
import { SaleError, activeLines, saleTotalCents, type Sale } from "../sale";
import { amountMissing } from "./amounts";
import { outraFormaTPagLabels, type Payment } from "./types";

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

function crediarioPlanWrong(payment: Payment): boolean {
  const plan = payment.crediario;
  if (!plan || !Array.isArray(plan.schedule)) return true;
  if (plan.schedule.length !== plan.installments) return true;
  const scheduled = plan.schedule.reduce((sum, parcel) => sum + parcel.amountCents, 0);
  return scheduled !== payment.amountCents + plan.acrescimoCents;
}

/**
 * The sale with the payment appended (given an id when it has none). Refuses,
 * in this order: venda-vazia, pagamento-invalido (amount), ja-pago,
 * pagamento-acima (only cash may pass what is missing), pagamento-invalido
 * (details), fiado-sem-cliente, pagamento-invalido (crediário plan).
 */
export function addPayment(sale: Sale, payment: Payment): Sale {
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
  const added: Payment = isSet(payment.id) ? payment : { ...payment, id: newId() };
  return { ...sale, payments: [...(sale.payments ?? []), added] };
}

/** The sale without the payment of that id; the same sale when there is none. */
export function removePayment(sale: Sale, paymentId: string): Sale {
  const payments = sale.payments ?? [];
  if (!payments.some((p) => p.id === paymentId)) return sale;
  return { ...sale, payments: payments.filter((p) => p.id !== paymentId) };
}
