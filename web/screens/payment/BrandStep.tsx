// Step `bandeira`: a card passed on a stand-alone machine, added with the brand the
// operator picks.
import { formatBRL } from "../../domain/money";
import { cardBrands, type Payment } from "../../domain/payments";
import { DialogMessage } from "../components/DialogMessage";
import { ListMenu } from "../components/ListMenu";
import { onDigitPick, type PaymentStep } from "./paymentStep";

export function BrandStep({ step }: { step: PaymentStep }) {
  const { attempt } = step;
  const amount = attempt.amount!;
  const row = attempt.row;
  let text = `${attempt.method === "debito" ? "Débito" : "Crédito"} de ${formatBRL(amount)}`;
  if (row && row.n > 1) text += ` em ${row.n}x de ${formatBRL(row.parcelCents)}` + (row.semJuros ? " sem juros" : ` (total ${formatBRL(row.totalCents)})`);

  function onBrand(id: string) {
    const brand = cardBrands[Number(id)];
    const card: NonNullable<Payment["card"]> =
      row && row.n > 1
        ? { brand, installments: row.n, parcelCents: row.parcelCents, ...(row.interestCents > 0 ? { interestCents: row.interestCents } : {}) }
        : { brand };
    void step.action.run(() => step.add({ method: attempt.method!, amountCents: amount, card }));
  }

  return (
    <div role="group" aria-label="Bandeira do cartão" onKeyDown={(e) => onDigitPick(e, cardBrands.length, (i) => onBrand(String(i)))}>
      {step.summary}
      <p>{text}: bandeira</p>
      <ListMenu label="Bandeira" items={cardBrands.map((brand, i) => ({ id: String(i), label: brand, hint: String(i + 1) }))} onSelect={onBrand} />
      <DialogMessage text={step.message} />
    </div>
  );
}
