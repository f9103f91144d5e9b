// The NFC-e of a finalised sale, issued by the cloud.
import { authedApiFetch, post, type CloudContext } from "./apiFetch";
import type { NfceResult } from "./cloudRecords";

/** Sends the finalised sale for its NFC-e. No time limit: the finishing of the sale waits for it. */
export function requestNfce(context: CloudContext, sale: object): Promise<NfceResult> {
  return authedApiFetch<NfceResult>(context, "/api/pdv/v1/nfce", post({ sale }));
}
