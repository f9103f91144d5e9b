import { kvGet, kvKeys, kvPut } from "../../data/kv";
import type { LocalDb } from "../../data/localDb";
import { newSale } from "./changes";
import type { Sale } from "./types";

/** Stores the sale in progress in kv `current_sale`, as a statement of its own. */
export async function saveCurrentSale(db: LocalDb, sale: Sale): Promise<void> {
  await kvPut(db, kvKeys.currentSale, JSON.stringify(sale));
}

function looksLikeSale(value: unknown): value is Sale {
  if (!value || typeof value !== "object") return false;
  const candidate = value as { id?: unknown; lines?: unknown };
  return typeof candidate.id === "string" && Array.isArray(candidate.lines);
}

/** The stored sale in progress; a fresh sale of id `freshId` when none is stored or the text is not a sale. */
export async function loadCurrentSale(db: LocalDb, freshId: string): Promise<Sale> {
  const text = await kvGet(db, kvKeys.currentSale);
  if (!text) return newSale(freshId);
  try {
    const parsed: unknown = JSON.parse(text);
    return looksLikeSale(parsed) ? parsed : newSale(freshId);
  } catch {
    return newSale(freshId);
  }
}
