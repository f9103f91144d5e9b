// The NFC-e of a finalised sale, issued by the cloud.
import { authedApiFetch, post, type CloudContext } from "./apiFetch";
import type { NfceResult } from "../records/cloudRecords";
import { nfceResultSchema } from "../records/cloud";
import { readRecord } from "../records/parse";

/**
 * Sends the finalised sale for its NFC-e, naming the sale so the cloud issues at most one
 * document for it however often it is asked. `signal` cancels the request. An answer
 * that is not a fiscal outcome fails with a `RecordError`.
 */
export function requestNfce<S extends { id: string }>(context: CloudContext, sale: S, signal?: AbortSignal): Promise<NfceResult> {
  return authedApiFetch(context, "/api/pdv/v1/nfce", { ...post({ saleId: sale.id, sale }), ...(signal ? { signal } : {}) }).then((answer): NfceResult =>
    readRecord("resposta da NFC-e", nfceResultSchema, answer),
  );
}
