// How the methods are named and numbered on the payment screen and the receipt.
import type { Payment, PaymentMethod } from "../../records/payment";

export const paymentMethods: Readonly<Record<PaymentMethod, string>> = {
  dinheiro: "Dinheiro",
  pix: "PIX",
  debito: "Débito",
  credito: "Crédito",
  fiado: "Fiado",
  crediario: "Crediário",
  outra: "Outra forma",
  vale: "Vale-troca",
};

/** The order the payment screen offers the methods in; the store's own forms follow. */
export const paymentMethodOrder: readonly PaymentMethod[] = ["dinheiro", "pix", "debito", "credito", "fiado", "crediario", "vale"];

export function paymentLabel(payment: Pick<Payment, "method" | "forma">): string {
  if (payment.method === "outra") return payment.forma?.nome || paymentMethods.outra;
  return paymentMethods[payment.method] ?? payment.method;
}

/** The entry that the digit key "1" to "9" picks in `order`, or null. */
export function paymentMethodForKey<T = PaymentMethod>(key: string, order: readonly T[] = paymentMethodOrder as readonly T[]): T | null {
  if (!/^[1-9]$/.test(key)) return null;
  return order[Number(key) - 1] ?? null;
}
