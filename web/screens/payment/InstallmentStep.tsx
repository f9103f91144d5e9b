// Step `parcelas`: the credit card's instalments, from the store's instalment settings.
import { defaultInstallmentSettings, installmentTable } from "../../domain/instalments";
import { type InstallmentOption } from "../../records/instalmentOption";
import { formatBRL } from "../../domain/money";
import { DialogMessage } from "../components/DialogMessage";
import { ListMenu } from "../components/ListMenu";
import { onDigitPick, type PaymentStep } from "./paymentStep";

function rowText(row: InstallmentOption): string {
  if (row.n === 1) return `À vista: ${formatBRL(row.totalCents)}`;
  return `${row.n}x de ${formatBRL(row.parcelCents)}` + (row.semJuros ? " sem juros" : ` (total ${formatBRL(row.totalCents)})`);
}

export function InstallmentStep({ step }: { step: PaymentStep }) {
  const amount = step.attempt.amount!;
  const rows = installmentTable(amount, step.session.installments ?? defaultInstallmentSettings);
  return (
    <div onKeyDown={(e) => onDigitPick(e, Math.min(9, rows.length), (i) => step.show(null, { row: rows[i] }))}>
      {step.summary}
      <p>Crédito de {formatBRL(amount)}: em quantas vezes?</p>
      <ListMenu
        label="Parcelas"
        items={rows.map((row) => ({ id: String(row.n), label: rowText(row), hint: row.n <= 9 ? String(row.n) : undefined }))}
        onSelect={(id) => step.show(null, { row: rows.find((r) => String(r.n) === id) ?? null })}
      />
      <DialogMessage text={step.message} />
      <p className="hint">Número escolhe · setas para mais de 9x · Esc volta</p>
    </div>
  );
}
