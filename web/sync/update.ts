// The update query: does the cloud offer a program update (or a rollback)?
import { ApiError } from "./apiError";
import { bearer, requirePairing, type CloudContext } from "./apiFetch";
import type { UpdateOffer } from "./cloudRecords";
import { frontendVersion } from "./frontendVersion";

/**
 * Asks the cloud for an update with the authorization header alone. 204 answers
 * null (nothing offered); any other status outside 200-299 fails with
 * ApiError (status, "update-failed"); an unreadable body fails the call.
 */
export async function checkForUpdate(context: CloudContext, rollback = false): Promise<UpdateOffer | null> {
  const pairing = await requirePairing(context.db);
  const send = context.fetch;
  const url = pairing.serverUrl + "/api/pdv/v1/update?current=" + encodeURIComponent(frontendVersion) + (rollback ? "&rollback=1" : "");
  const response = await send(url, { method: "GET", headers: bearer(pairing) });
  if (response.status === 204) return null;
  if (response.status < 200 || response.status > 299) throw new ApiError(response.status, "update-failed");
  return JSON.parse(await response.text()) as UpdateOffer;
}
