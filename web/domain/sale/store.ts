import { kvKeys, kvPut } from "../../data/kv";
import { readKvRecord } from "../../data/kvRecords";
import { saleSchema } from "../../records/kv";
import type { LocalDb } from "../../data/localDb";
import { newSale } from "./changes";
import type { Sale } from "../../records/sale";

/** Stores the sale in progress in kv `current_sale`, as a statement of its own. */
export async function saveCurrentSale(db: LocalDb, sale: Sale): Promise<void> {
  await kvPut(db, kvKeys.currentSale, JSON.stringify(sale));
}

/**
 * The stored sale in progress, as its schema reads it; null when none is stored. A
 * stored value that is not a sale is set aside for a manager (`readKvRecord`).
 */
export async function readCurrentSale(db: LocalDb): Promise<Sale | null> {
  return (await readKvRecord(db, kvKeys.currentSale, saleSchema)) as unknown as Sale | null;
}

/** The stored sale in progress; a fresh sale of id `freshId` when none is stored or the text is not a sale. */
export async function loadCurrentSale(db: LocalDb, freshId: string): Promise<Sale> {
  return (await readCurrentSale(db)) ?? newSale(freshId);
}
