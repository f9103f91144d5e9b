// Setting or taking off the customer of the sale in progress. A customer change
// drops the benefit or loyalty redemption the other customer brought; a sale whose
// fiado or crediário was checked against one customer keeps that customer.
import { isCreditPayment } from "./payments/addPayment";
import type { Sale, SaleCustomer } from "./sale";

export const CUSTOMER_LOCKED_TEXT = "Venda com fiado ou crediário: para trocar o cliente, tire esse pagamento (F9)";

export type CustomerChange = { readonly ok: false; readonly motivo: string } | { readonly ok: true; readonly sale: Sale; readonly changed: boolean };

/** The sale with `customer` (null takes it off); `changed` when the customer's id differs. */
export function withSaleCustomer(sale: Sale, customer: SaleCustomer | null): CustomerChange {
  const before = sale.customer?.id || null;
  const after = customer?.id || null;
  const changed = before !== after;
  const next: Sale = { ...sale, customer };
  if (changed && (sale.payments ?? []).some(isCreditPayment)) return { ok: false, motivo: CUSTOMER_LOCKED_TEXT };
  if (changed && (sale.beneficio != null || sale.fidelidade?.resgate != null)) {
    return { ok: true, sale: { ...next, discount: null, beneficio: null, fidelidade: null }, changed };
  }
  return { ok: true, sale: next, changed };
}
