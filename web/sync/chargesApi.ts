// PIX gateway charges, card-terminal charges and phone receipt links.
import { authedApiFetch, post, type CloudContext } from "./apiFetch";
import type { ComprovanteLink, ComprovanteLinkState, PixCharge, PosCancelAnswer, PosCharge, PosChargeRequest } from "../records/cloudRecords";
import { comprovanteLinkSchema, comprovanteLinkStateSchema, pixChargeSchema, posCancelAnswerSchema, posChargeSchema } from "../records/cloud";
import { readRecord } from "../records/parse";

const pixCharge = (answer: unknown): PixCharge => readRecord("cobrança PIX", pixChargeSchema, answer);
const posCharge = (answer: unknown): PosCharge => readRecord("cobrança na maquininha", posChargeSchema, answer);

const byId = (path: string, id: string) => `/api/pdv/v1/${path}?id=${encodeURIComponent(id)}`;

/** A PIX charge; `requestKey` names the request, so asking again with it answers the charge already made. */
export function createPixCharge(context: CloudContext, charge: { saleId: string; amountCents: number; requestKey: string }): Promise<PixCharge> {
  return authedApiFetch(context, "/api/pdv/v1/pix", post({ saleId: charge.saleId, amountCents: charge.amountCents, requestKey: charge.requestKey })).then(
    pixCharge,
  );
}

export function getPixCharge(context: CloudContext, id: string): Promise<PixCharge> {
  return authedApiFetch(context, byId("pix", id)).then(pixCharge);
}

export async function cancelPixCharge(context: CloudContext, id: string): Promise<void> {
  await authedApiFetch(context, "/api/pdv/v1/pix", post({ cancel: id }));
}

export function createPosCharge(context: CloudContext, request: PosChargeRequest): Promise<PosCharge> {
  const { requestKey, saleId, method, amountCents, installments } = request;
  return authedApiFetch(context, "/api/pdv/v1/pos", post({ requestKey, saleId, method, amountCents, installments })).then(posCharge);
}

export function getPosCharge(context: CloudContext, id: string): Promise<PosCharge> {
  return authedApiFetch(context, byId("pos", id)).then(posCharge);
}

export function cancelPosCharge(context: CloudContext, id: string): Promise<PosCancelAnswer> {
  return authedApiFetch(context, "/api/pdv/v1/pos", post({ cancel: id })).then((answer): PosCancelAnswer =>
    readRecord("cancelamento de cobrança", posCancelAnswerSchema, answer),
  );
}

export function createComprovanteLink(context: CloudContext, link: { saleId: string; paymentId: string }): Promise<ComprovanteLink> {
  return authedApiFetch(context, "/api/pdv/v1/comprovante", post({ saleId: link.saleId, paymentId: link.paymentId })).then((answer): ComprovanteLink =>
    readRecord("link do comprovante", comprovanteLinkSchema, answer),
  );
}

export function getComprovanteLink(context: CloudContext, id: string): Promise<ComprovanteLinkState> {
  return authedApiFetch(context, byId("comprovante", id)).then((answer): ComprovanteLinkState =>
    readRecord("link do comprovante", comprovanteLinkStateSchema, answer),
  );
}
