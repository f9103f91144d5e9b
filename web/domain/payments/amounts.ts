// The amounts derived from a sale's payments, in centavos.
import { amountDueCents, type Sale } from "../sale";
import type { Payment } from "../../records/payment";

function sumOf(payments: readonly Payment[]): number {
  return payments.reduce((sum, p) => sum + p.amountCents, 0);
}

export function amountPaid(sale: Sale): number {
  return sumOf(sale.payments ?? []);
}

/** What the payments still have to cover. */
export function amountMissing(sale: Sale): number {
  return Math.max(0, amountDueCents(sale) - amountPaid(sale));
}

/** What the payments cover beyond what is due: the change handed back. */
export function changeDue(sale: Sale): number {
  return Math.max(0, amountPaid(sale) - amountDueCents(sale));
}

export function nonCashPaidCents(sale: Sale): number {
  return sumOf((sale.payments ?? []).filter((p) => p.method !== "dinheiro"));
}

/** The cash that stays in the drawer: cash taken less the change given back. */
export function cashKeptCents(sale: Sale): number {
  return sumOf((sale.payments ?? []).filter((p) => p.method === "dinheiro")) - changeDue(sale);
}
