// The figures that head the payment steps: total, service fee, paid, and what is
// missing or the change.
import { amountMissing, amountPaid, changeDue } from "../../domain/payments";
import { formatBRL } from "../../domain/money";
import { saleServiceFeeCents, saleTotalCents, type Sale } from "../../domain/sale";

export function PaymentSummary({ sale }: { sale: Sale }) {
  const missing = amountMissing(sale);
  const fee = saleServiceFeeCents(sale);
  return (
    <dl className="payment-summary">
      <dt>Total</dt>
      <dd>{formatBRL(saleTotalCents(sale))}</dd>
      {fee > 0 && (
        <>
          <dt>Serviço</dt>
          <dd>{formatBRL(fee)}</dd>
        </>
      )}
      <dt>Pago</dt>
      <dd>{formatBRL(amountPaid(sale))}</dd>
      {missing > 0 ? (
        <>
          <dt>Falta</dt>
          <dd>{formatBRL(missing)}</dd>
        </>
      ) : (
        <>
          <dt>Troco</dt>
          <dd className="troco">{formatBRL(changeDue(sale))}</dd>
        </>
      )}
    </dl>
  );
}
