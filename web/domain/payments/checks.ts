// What a payment is checked against, read from the register's books just
// before `addPayment`.
import type { LocalDb } from "../../data/localDb";
import { findVoucher } from "../../data/voucherStore";
import { customerCredit } from "../customers";
import type { Sale } from "../sale";
import type { PaymentChecks } from "./addPayment";
import type { Payment } from "../../records/payment";

/** The voucher of a vale payment and the customer's credit for fiado and crediário, at `now`. */
export async function readPaymentChecks(db: LocalDb, sale: Sale, payment: Payment, now: number): Promise<PaymentChecks> {
  if (payment.method === "vale") {
    const code = payment.vale?.code;
    return { now, voucher: code ? await findVoucher(db, code) : null };
  }
  if (payment.method === "fiado" || payment.method === "crediario") {
    const customerId = sale.customer?.id;
    return { now, credit: customerId ? await customerCredit(db, customerId) : null };
  }
  return { now };
}
