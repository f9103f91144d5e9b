// The payments of charges taken through the cloud: a PIX the gateway reported paid and
// a terminal charge the cloud reported approved.
import { cardBrands, type CardBrand, type Payment } from "../domain/payments";
import { type InstallmentOption } from "../records/instalmentOption";
import type { PixCharge, PosCharge } from "../records/cloudRecords";

export function cardBrandOf(text: string | null | undefined): CardBrand {
  const found = cardBrands.find((brand) => brand.toLowerCase() === (text ?? "").trim().toLowerCase());
  return found ?? "Outra";
}

export const presentText = (text: string | null | undefined): string | undefined => (text ? text : undefined);

/** The payment of a PIX the gateway reported paid. */
export function gatewayPixPayment(charge: PixCharge, operatorId: string): Payment {
  return {
    method: "pix",
    amountCents: charge.amountCents,
    pix: {
      keyId: "gateway",
      key: charge.provider,
      txid: charge.id,
      brCode: charge.brCode,
      status: "confirmado",
      confirmedBy: operatorId,
      chargeId: charge.id,
      ...(charge.e2eId ? { e2eId: charge.e2eId } : {}),
    },
  };
}

/** The payment of a terminal charge the cloud reported approved. */
export function terminalPayment(charge: PosCharge, operatorId: string, row: InstallmentOption | null): Payment {
  const pos = { chargeId: charge.id, provider: charge.provider };
  if (charge.method === "pix") {
    return {
      method: "pix",
      amountCents: charge.amountCents,
      pix: {
        keyId: "gateway",
        key: "maquininha:" + charge.provider,
        txid: charge.id,
        brCode: "maquininha",
        status: "confirmado",
        confirmedBy: operatorId,
        ...(charge.nsu ? { e2eId: charge.nsu } : {}),
        pos,
      },
    };
  }
  const installments = charge.installments;
  const parcels =
    installments > 1
      ? {
          installments,
          parcelCents: row && row.n === installments ? row.parcelCents : Math.ceil(charge.chargedCents / installments),
          ...(charge.chargedCents > charge.amountCents ? { interestCents: charge.chargedCents - charge.amountCents } : {}),
        }
      : {};
  const authorization = presentText(charge.authorization);
  const nsu = presentText(charge.nsu);
  return {
    method: charge.method,
    amountCents: charge.amountCents,
    card: { brand: cardBrandOf(charge.brand), ...(authorization ? { authorization } : {}), ...(nsu ? { nsu } : {}), pos, ...parcels },
  };
}
