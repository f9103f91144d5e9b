// The NFC-e of a finalised sale, issued by the cloud.
import { authedApiFetch, post, type CloudContext } from "./apiFetch";
import type { NfceResult } from "./cloudRecords";

/**
 * Sends the finalised sale for its NFC-e, naming the sale so the cloud issues at most one
 * document for it however often it is asked. `signal` cancels the request.
 */
export function requestNfce<S extends { id: string }>(context: CloudContext, sale: S, signal?: AbortSignal): Promise<NfceResult> {
  return authedApiFetch<NfceResult>(context, "/api/pdv/v1/nfce", { ...post({ saleId: sale.id, sale }), ...(signal ? { signal } : {}) });
}
