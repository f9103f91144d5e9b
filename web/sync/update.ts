// The update query: does the cloud offer a program update (or a rollback)?
import { ApiError } from "./apiError";
import { bearer, requirePairing, type CloudContext } from "./apiFetch";
import type { UpdateOffer } from "../records/cloudRecords";
import { updateOfferSchema } from "../records/cloud";
import { parseJsonRecord, RecordError } from "../records/parse";
import { fetchText } from "./deadline";
import { frontendVersion } from "./frontendVersion";

/**
 * Asks the cloud for an update with the authorization header alone. 204 answers
 * null (nothing offered); any other status outside 200-299 fails with
 * ApiError (status, "update-failed"); an unreadable body, or one that is not an
 * offer (`RecordError`), fails the call, and so
 * does an answer that does not arrive whole within the time limits.
 */
export async function checkForUpdate(context: CloudContext, rollback = false): Promise<UpdateOffer | null> {
  const pairing = await requirePairing(context.db);
  const url = pairing.serverUrl + "/api/pdv/v1/update?current=" + encodeURIComponent(frontendVersion) + (rollback ? "&rollback=1" : "");
  const answer = await fetchText(context.fetch, url, { method: "GET", headers: bearer(pairing) }, context.limits);
  if (answer.status === 204) return null;
  if (answer.status < 200 || answer.status > 299) throw new ApiError(answer.status, "update-failed");
  if (answer.text === null) throw new Error("resposta de atualização incompleta");
  const offer = parseJsonRecord(updateOfferSchema, answer.text);
  if (!offer.ok) throw new RecordError("oferta de atualização", offer.problems);
  return offer.value;
}
