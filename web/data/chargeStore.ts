// The PIX and card-terminal charges on the books (kv `pending_charges`): each is written
// before the cloud is asked for it and leaves the list in the batch that ends it (the
// sale that took its payment, or its orphan record, or its end without payment).
import { type InstallmentOption } from "../records/instalmentOption";
import { kvKeys } from "./kv";
import { appendKvListStatement, removeFromKvListStatement } from "./jsonListKv";
import { readKvRecordList } from "./kvRecords";
import { chargeIntentSchema } from "../records/kv";
import type { LocalDb, Statement } from "./localDb";

export interface ChargeIntent {
  /** The request key the cloud tells one charge request from another by; names the intent. */
  key: string;
  /** `pix` for the PIX gateway, `pos` for the card terminal in the cloud. */
  kind: "pix" | "pos";
  saleId: string;
  method: "pix" | "debito" | "credito";
  amountCents: number;
  installments: number;
  /** The instalment row chosen for a terminal credit charge. */
  row: InstallmentOption | null;
  /** The operator who asked for the charge. */
  operatorId: string;
  /** The cloud's id, once it answered the request. */
  chargeId: string | null;
  provider: string | null;
  at: number;
}

export function chargeIntentStatement(intent: ChargeIntent): Statement {
  return appendKvListStatement(kvKeys.pendingCharges, intent);
}

/** The statement that takes the charge off the list. */
export function chargeEndedStatement(key: string): Statement {
  return removeFromKvListStatement(kvKeys.pendingCharges, "key", key);
}

/** The statements that put the cloud's id and provider on a charge already on the list. */
export function chargeKnownStatements(intent: ChargeIntent): Statement[] {
  return [chargeEndedStatement(intent.key), chargeIntentStatement(intent)];
}

/** The charges on the list, oldest first; a kept value that is not one is set aside for the manager (`readKvRecordList`). */
export async function readPendingCharges(db: LocalDb): Promise<ChargeIntent[]> {
  return readKvRecordList(db, kvKeys.pendingCharges, chargeIntentSchema);
}
