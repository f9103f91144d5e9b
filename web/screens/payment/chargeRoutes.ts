// The payments and texts of the routes that charge through a peer: the PIX gateway,
// the card terminal in the cloud and the TEF manager.
import type { Payment } from "../../domain/payments";
import { cardBrandOf, presentText } from "../../checkout/chargePayments";
import { type InstallmentOption } from "../../records/instalmentOption";
import type { TefResult } from "../../devices/tef";
import type { PosCharge } from "../../records/cloudRecords";
import { qrPicture } from "../components/QrSvg";

/** A charge shown in the terminal view: the cloud terminal's, or the local record of a TEF exchange. */
export type ShownCharge = PosCharge;

/** The payment of a card the TEF manager approved. */
export function tefPayment(result: TefResult, method: "debito" | "credito", amountCents: number, row: InstallmentOption | null): Payment {
  const authorization = presentText(result.autorizacao);
  const nsu = presentText(result.nsu);
  return {
    method,
    amountCents,
    card: {
      brand: cardBrandOf(result.bandeira),
      ...(authorization ? { authorization } : {}),
      ...(nsu ? { nsu } : {}),
      pos: { chargeId: "tef-" + result.identificacao, provider: result.rede ? "tef:" + result.rede : "tef" },
      ...(result.comprovante.length > 0 ? { comprovante: result.comprovante } : {}),
      ...(row && row.n > 1 ? { installments: row.n, parcelCents: row.parcelCents } : {}),
    },
  };
}

/** The text of a terminal charge that ended without approval; null for a status that is not an end. */
export function terminalOutcomeText(charge: Pick<PosCharge, "status" | "method" | "reason">): string | null {
  const reason = (fallback: string) => charge.reason || fallback;
  if (charge.method === "pix") {
    if (charge.status === "recusada") return `PIX não concluído na maquininha: ${reason("sem motivo informado")}`;
    if (charge.status === "expirada") return `O cliente não pagou o PIX a tempo: ${reason("tempo esgotado")}`;
  }
  switch (charge.status) {
    case "recusada":
      return `Cartão recusado: ${reason("sem motivo informado")}`;
    case "cancelada":
      return `Cobrança cancelada: ${reason("na maquininha")}`;
    case "expirada":
      return `O cliente não passou o cartão a tempo: ${reason("tempo esgotado")}`;
    default:
      return null;
  }
}

/** Why a BR Code from the cloud cannot be drawn, or null when it can. */
export function brCodeProblem(brCode: unknown): string | null {
  if (typeof brCode !== "string" || brCode.trim() === "") return "A cobrança PIX veio sem código: Esc cancela e tente de novo";
  try {
    qrPicture(brCode);
    return null;
  } catch {
    return "O código da cobrança PIX é grande demais para o QR: Esc cancela e tente de novo";
  }
}
