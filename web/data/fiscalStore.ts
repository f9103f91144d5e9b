// The fiscal side of the finished sales in kv: the sales whose NFC-e is still to be
// issued (kv `nfce_pending`, written in the batch that records the sale and cleared in
// the batch that settles its document) and the document the newest sale's receipt
// carries (kv `last_nfce`, for its reprint).
import type { NfceResult } from "../records/cloudRecords";
import { kvKeys } from "./kv";
import { appendKvListStatement, removeFromKvListStatement } from "./jsonListKv";
import { readKvRecord, readKvRecordList } from "./kvRecords";
import { pendingNfceSchema, rememberedNfceSchema } from "../records/kv";
import type { LocalDb, Statement } from "./localDb";

/** A recorded sale waiting for its fiscal document. */
export interface PendingNfce {
  saleId: string;
  at: number;
}

/** The statement that puts a recorded sale on the list of documents to issue. */
export function nfcePendingStatement(saleId: string, at: number): Statement {
  return appendKvListStatement(kvKeys.nfcePending, { saleId, at } satisfies PendingNfce);
}

/** The statement that takes a sale off that list. */
export function nfceSettledStatement(saleId: string): Statement {
  return removeFromKvListStatement(kvKeys.nfcePending, "saleId", saleId);
}

/** The recorded sales still waiting for their fiscal document, oldest first; a kept value that is not one is set aside (`readKvRecordList`). */
export async function readPendingNfce(db: LocalDb): Promise<PendingNfce[]> {
  return readKvRecordList(db, kvKeys.nfcePending, pendingNfceSchema);
}

// kv `last_nfce`: the fiscal outcome of the newest sale that had one, so its reprint carries it.
interface RememberedNfce {
  readonly saleId: string;
  readonly nfce: NfceResult;
}

/**
 * The statement that keeps the fiscal outcome of a finalised sale for its reprint. It
 * writes only while no later finalised sale is in the book: a document settled late
 * for an older sale never takes the place of the newest one's.
 */
export function rememberNfceStatement(saleId: string, nfce: NfceResult): Statement {
  return {
    sql:
      "INSERT INTO kv (key, value) SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM sale_record AS later " +
      "WHERE later.status = 'finalizada' AND later.created_at > (SELECT created_at FROM sale_record WHERE id = ?)) " +
      "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
    params: [kvKeys.lastNfce, JSON.stringify({ saleId, nfce } satisfies RememberedNfce), saleId],
  };
}

/** The fiscal outcome kept for the sale, or null (a non-fiscal sale, a later sale's, or none kept). */
export async function readRememberedNfce(db: LocalDb, saleId: string): Promise<NfceResult | null> {
  const kept = await readKvRecord(db, kvKeys.lastNfce, rememberedNfceSchema);
  return kept?.saleId === saleId ? kept.nfce : null;
}
