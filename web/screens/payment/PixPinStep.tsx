// Step `pixpin`: a manual PIX confirmed without receipt, authorised by someone's PIN.
import type { FormEvent } from "react";
import { authorizeByPin } from "../../domain/operatorLogin";
import { DialogMessage } from "../components/DialogMessage";
import { PinField } from "../components/PinField";
import { manualPixPayment, PIX_PERMISSION, pixReceiptRequirement, type ManualPix } from "./manualPix";
import type { PaymentStep } from "./paymentStep";

export function PixPinStep({ step, pix }: { step: PaymentStep; pix: ManualPix }) {
  function onPin(event: FormEvent<HTMLFormElement>) {
    step.pin.submitPin(event, async (typed) => {
      const found = await authorizeByPin(step.db, typed, PIX_PERMISSION);
      if (!found) return step.setMessage("PIN inválido ou sem permissão para confirmar PIX sem comprovante");
      await step.add(manualPixPayment(pix, { authorizedBy: found.id }));
    });
  }

  return (
    <form onSubmit={onPin}>
      <p>
        {pixReceiptRequirement(step.session.pixReceipt, pix.amountCents) === "obrigatorio"
          ? "A loja exige o comprovante deste PIX: sem ele, só com autorização."
          : "A loja exige autorização para confirmar PIX sem comprovante."}
      </p>
      <PinField label="PIN de quem autoriza" />
      <DialogMessage text={step.message} progress={step.pin.progress} />
    </form>
  );
}
