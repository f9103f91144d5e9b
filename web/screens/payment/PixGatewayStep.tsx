// Step `pixgw`: the PIX gateway's charge, its QR and status, and the question before
// cancelling a charge the customer may be paying.
import { formatBRL } from "../../domain/money";
import { DialogMessage } from "../components/DialogMessage";
import { ListMenu } from "../components/ListMenu";
import { QrSvg } from "../components/QrSvg";
import { brCodeProblem } from "./chargeRoutes";
import type { PaymentStep } from "./paymentStep";
import type { PixGateway } from "./pixGateway";

/** What the keys do now: a waiting charge is cancelled only after the question; without one Escape closes. */
export function gatewayHint(asking: boolean, status: string | null): string {
  if (asking) return "Número ou Enter escolhe · Esc continua aguardando";
  if (status === "aguardando") return "A venda segue sozinha quando o PIX cair · Esc pergunta se cancela a cobrança";
  return "Esc fecha o pagamento e volta para a venda";
}

export function PixGatewayStep({ step, gateway }: { step: PaymentStep; gateway: PixGateway }) {
  const { charge } = gateway;
  const amount = formatBRL(step.attempt.amount!);
  const problem = charge ? brCodeProblem(charge.brCode) : null;
  return (
    <div aria-label="PIX integrado">
      {step.summary}
      <p>PIX de {amount} · confirmação automática</p>
      {charge ? (
        <>
          {!problem && <QrSvg text={charge.brCode} label={`QR Code PIX de ${amount}`} />}
          <label>
            Copia e cola <textarea readOnly rows={3} tabIndex={-1} value={charge.brCode ?? ""} />
          </label>
          <p>{charge.status === "expirada" ? "Cobrança expirada: Esc volta e gera outra" : "Aguardando o pagamento do cliente…"}</p>
        </>
      ) : (
        <p>Gerando a cobrança…</p>
      )}
      {gateway.asking && charge && (
        <>
          <p>O cliente pode estar pagando agora. Cancelar a cobrança PIX?</p>
          <ListMenu
            label="Cobrança PIX"
            items={[
              { id: "esperar", label: "Continuar aguardando", hint: "Esc" },
              { id: "cancelar", label: "Cancelar a cobrança e fechar" },
            ]}
            onSelect={(id) => (id === "cancelar" ? void gateway.cancel(charge) : gateway.keepWaiting())}
          />
        </>
      )}
      <DialogMessage text={step.message} />
      <p className="hint">{gatewayHint(gateway.asking, charge?.status ?? null)}</p>
    </div>
  );
}
