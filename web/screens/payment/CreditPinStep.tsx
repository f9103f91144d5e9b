// Step `crediariopin`: fiado or crediário above the customer's credit, released by the
// PIN of someone who may change the customer's credit.
import type { FormEvent } from "react";
import { formatBRL } from "../../domain/money";
import { authorizeByPin } from "../../domain/operatorLogin";
import { DialogMessage } from "../components/DialogMessage";
import { PinField } from "../components/PinField";
import type { PaymentStep } from "./paymentStep";
import type { Attempt } from "./paymentView";

export function CreditPinStep({ step, setAttempt }: { step: PaymentStep; setAttempt: (update: (attempt: Attempt) => Attempt) => void }) {
  const { attempt, pin } = step;
  const available = attempt.available ?? 0;

  function onPin(event: FormEvent<HTMLFormElement>) {
    pin.submitPin(event, async (typed) => {
      const found = await authorizeByPin(step.db, typed, "clientes.credito");
      if (!found) return step.setMessage("PIN inválido ou sem permissão para mexer no crédito do cliente");
      step.setMessage(null);
      const waiting = attempt.waiting;
      if (waiting !== null && attempt.method === "fiado") {
        await step.add({ method: "fiado", amountCents: waiting, fiado: { authorizedBy: found.id } });
        return;
      }
      setAttempt((a) => ({
        ...a,
        authorizedBy: found.id,
        pinStep: false,
        waiting: null,
        crediarioAmount: a.method === "crediario" && a.waiting !== null ? a.waiting : a.crediarioAmount,
      }));
    });
  }

  return (
    <form onSubmit={onPin}>
      <p>
        {available > 0 ? `O valor passa do crédito disponível (${formatBRL(available)}).` : "Cliente sem crédito disponível."} A loja libera{" "}
        {attempt.method === "fiado" ? "o fiado" : "o crediário"} com o PIN de quem pode mexer no crédito do cliente (o dono, ou quem ele autorizou).
      </p>
      <PinField label="PIN de quem autoriza" />
      <DialogMessage text={step.message} progress={pin.progress} />
    </form>
  );
}
