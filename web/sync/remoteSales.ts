// The exchange lookup: sales of the store's other registers, by the number on the receipt.
import { ApiError, ReturnNotPairedError } from "./apiError";
import { apiFetch, bearer, readPairing, type CloudContext } from "./apiFetch";
import type { RemoteSale } from "../records/cloudRecords";
import { remoteSalesSchema } from "../records/cloud";
import { readRecord } from "../records/parse";

/** The lookup is aborted after this long. */
export const REMOTE_SALES_TIMEOUT_MS = 8000;

/**
 * Finds sales by number through the cloud. Not paired: ReturnNotPairedError. A 404
 * or an answer without `vendas` gives the empty list; an answer whose sales are not
 * sales fails with a `RecordError`; every other failure (ApiError, the abort after
 * 8 s, a network error) reaches the caller.
 */
export async function findRemoteSales(context: CloudContext, venda: string): Promise<RemoteSale[]> {
  const pairing = await readPairing(context.db);
  if (!pairing) throw new ReturnNotPairedError();
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), REMOTE_SALES_TIMEOUT_MS);
  try {
    const answer = await apiFetch(context.fetch, pairing.serverUrl + "/api/pdv/v1/troca?venda=" + encodeURIComponent(venda), {
      headers: bearer(pairing),
      signal: controller.signal,
      limits: context.limits,
    });
    return readRecord("busca de venda", remoteSalesSchema, answer).vendas;
  } catch (error) {
    if (error instanceof ApiError && error.status === 404) return [];
    throw error;
  } finally {
    clearTimeout(timer);
  }
}
