// Step `pixcelular`: the customer sends the PIX receipt's photo from a phone through a
// link of the cloud. The link lives while the step is shown: an answer for a link this
// step no longer waits for is dropped.
import { useEffect, useRef, useState } from "react";
import type { ComprovanteLink } from "../../records/cloudRecords";
import { DialogMessage } from "../components/DialogMessage";
import { QrSvg } from "../components/QrSvg";
import { manualPixPayment, type ManualPix } from "./manualPix";
import type { PaymentPeers } from "./paymentPeers";
import type { PaymentStep } from "./paymentStep";

export function PixPhoneStep({ step, pix, peers }: { step: PaymentStep; pix: ManualPix; peers: PaymentPeers }) {
  const [link, setLink] = useState<ComprovanteLink | null>(null);
  // The link this step waits for: an answer whose token is no longer here is stale.
  const live = useRef<object | null>(null);
  const pollMs = peers.pollMs ?? 1500;

  useEffect(() => {
    if (link || live.current) return;
    const token = {};
    live.current = token;
    peers.createComprovanteLink({ saleId: step.sale.id, paymentId: pix.paymentId }).then(
      (created) => {
        if (live.current === token) setLink(created);
      },
      () => {
        if (live.current !== token) return;
        live.current = null;
        step.show("Sem internet: anexe o arquivo ou use a câmera do caixa", { pixStep: "comp" });
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [link]);

  useEffect(() => {
    const token = live.current;
    if (!link || !token) return;
    const timer = setTimeout(() => {
      peers.getComprovanteLink(link.id).then(
        (answer) => {
          if (live.current !== token) return;
          if (answer.received) return void step.action.run(() => step.add(manualPixPayment(pix, { receipt: { source: "celular" } })));
          if (answer.expiresAt < step.now()) {
            live.current = null;
            setLink(null);
            return step.show("O link do celular venceu: escolha de novo", { pixStep: "comp" });
          }
          setLink((shown) => (shown?.id === link.id ? { ...link } : shown));
        },
        () => setLink((shown) => (shown?.id === link.id ? { ...link } : shown)),
      );
    }, pollMs);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [link]);

  // Leaving the step (or the dialog) drops the link's answers still in flight.
  useEffect(
    () => () => {
      live.current = null;
    },
    [],
  );

  function back() {
    live.current = null;
    setLink(null);
    step.show(null, { pixStep: "comp" });
  }

  return (
    <div aria-label="Comprovante pelo celular">
      {link ? (
        <>
          <p>Aponte a câmera do celular para o QR e envie a foto do comprovante.</p>
          <QrSvg text={link.url} label="QR para enviar o comprovante pelo celular" />
          <p>{link.url}</p>
          <p>Esperando a foto chegar… (vale 10 minutos)</p>
        </>
      ) : (
        <p>Gerando o link…</p>
      )}
      <button type="button" onClick={back}>
        Voltar
      </button>
      <DialogMessage text={step.message} />
    </div>
  );
}
