// Step `valecodigo`: the exchange voucher's code, typed or scanned, checked before its amount.
import { checkVoucher } from "../../domain/returns/vouchers";
import { ValeCodeInput } from "../ValeCodeInput";
import type { PaymentStep } from "./paymentStep";

export function VoucherStep({ step }: { step: PaymentStep }) {
  async function onCode(text: string) {
    const check = await checkVoucher(step.db, text, step.now());
    if ("erro" in check) return step.setMessage(check.erro || "Vale inválido");
    step.show(null, { vale: { code: check.code, saldoCents: check.saldoCents } });
  }
  return <ValeCodeInput summary={step.summary} alert={step.message} onCode={(text) => void step.action.run(() => onCode(text))} />;
}
