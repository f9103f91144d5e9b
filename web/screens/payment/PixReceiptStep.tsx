// Step `pixcomp`: how the manual PIX's receipt is taken (a file, the register's camera,
// the customer's phone) or given up with a PIN; and the storing of a receipt taken here.
import { useRef, type ChangeEvent } from "react";
import { recordPixComprovante } from "../../data/outbox";
import { formatBRL } from "../../domain/money";
import { DialogMessage } from "../components/DialogMessage";
import { ListMenu } from "../components/ListMenu";
import { base64, manualPixPayment, pixNeedsPin, pixReceiptRequirement, receiptFileProblem, type ManualPix } from "./manualPix";
import { onDigitPick, type PaymentStep } from "./paymentStep";

/** Writes the receipt's event, then adds the PIX with it; an event not written leaves the step as it was. */
export async function storePixReceipt(step: PaymentStep, pix: ManualPix, source: "anexo" | "camera", mime: string, data: string): Promise<void> {
  try {
    await recordPixComprovante(step.db, { saleId: step.sale.id, paymentId: pix.paymentId, source, mime, data }, step.now());
  } catch {
    return step.setMessage("Não consegui guardar o comprovante: tente de novo");
  }
  await step.add(manualPixPayment(pix, { receipt: { source } }));
}

export function PixReceiptStep({ step, pix }: { step: PaymentStep; pix: ManualPix }) {
  const filePicker = useRef<HTMLInputElement>(null);
  const requirement = pixReceiptRequirement(step.session.pixReceipt, pix.amountCents);
  const needsPin = pixNeedsPin(step.session, requirement);
  const noReceipt = () => (needsPin ? step.show(null, { pixStep: "pin" }) : void step.action.run(() => step.add(manualPixPayment(pix, {}))));
  const pick = (id: string) => {
    step.setMessage(null);
    if (id === "anexo") return filePicker.current?.click();
    if (id === "camera") return step.show(null, { pixStep: "camera" });
    if (id === "celular") return step.show(null, { pixStep: "celular" });
    noReceipt();
  };
  const choices = ["anexo", "camera", "celular", "sem"];

  function onFile(event: ChangeEvent<HTMLInputElement>) {
    const file = event.currentTarget.files?.[0];
    event.currentTarget.value = "";
    if (!file) return;
    const problem = receiptFileProblem(file);
    if (problem) return step.setMessage(problem);
    void step.action.run(async () => storePixReceipt(step, pix, "anexo", file.type, await base64(file)));
  }

  return (
    <div aria-label="Comprovante do PIX" onKeyDown={(e) => onDigitPick(e, choices.length, (i) => pick(choices[i]))}>
      {step.summary}
      <p>
        Comprovante do PIX de {formatBRL(pix.amountCents)}
        {requirement === "obrigatorio" ? " (obrigatório)" : ""}
      </p>
      <ListMenu
        label="Comprovante"
        items={[
          { id: "anexo", label: "Anexar arquivo", hint: "1" },
          { id: "camera", label: "Foto pela câmera do caixa", hint: "2" },
          { id: "celular", label: "Foto pelo celular (QR)", hint: "3" },
          { id: "sem", label: needsPin ? "Sem comprovante (pede autorização)" : "Sem comprovante", hint: "4" },
        ]}
        onSelect={pick}
      />
      <input
        ref={filePicker}
        type="file"
        hidden
        tabIndex={-1}
        accept="image/png,image/jpeg,image/webp,application/pdf"
        aria-label="Arquivo do comprovante"
        onChange={onFile}
      />
      <DialogMessage text={step.message} />
      <p className="hint">Número escolhe · Esc volta para a venda</p>
    </div>
  );
}
