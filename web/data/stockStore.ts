// The stock table: the cloud's balances from the last stock list, and this
// register's sale and return events that may move them since.
import { kvGet, kvPutStatement } from "./kv";
import type { LocalDb, Statement } from "./localDb";

/** The instant the last stock list was requested; kept by this module, not the kv key table. */
export const STOCK_SYNCED_AT_KEY = "stock_synced_at";

export interface StockEntry {
  productId: string;
  balanceMilli: number;
}

/** Replaces the stock table with a catalogue page's list, requested at `requestedAt`. */
export function stockSyncStatements(stock: readonly StockEntry[], requestedAt: number): Statement[] {
  return [
    { sql: "DELETE FROM stock" },
    ...stock.map(
      (entry): Statement => ({
        sql: "INSERT OR REPLACE INTO stock (product_id, balance_milli) VALUES (?, ?)",
        params: [entry.productId, entry.balanceMilli],
      }),
    ),
    kvPutStatement(STOCK_SYNCED_AT_KEY, String(requestedAt)),
  ];
}

/** The cloud's balance of the product in thousandths, or null when it has no stock row. */
export async function storedStockMilli(db: LocalDb, productId: string): Promise<number | null> {
  const [row] = await db.select<{ balance_milli: number }>("SELECT balance_milli FROM stock WHERE product_id = ?", [
    productId,
  ]);
  return row ? Number(row.balance_milli) : null;
}

/**
 * The sale.completed and sale.returned events whose payload mentions the
 * product and the cloud may not have counted: unsent, or sent since the stock
 * list was requested, and never one the cloud rejected.
 */
export async function stockEventsSinceSync(db: LocalDb, productId: string): Promise<{ type: string; payload: string }[]> {
  const syncedAt = Number(await kvGet(db, STOCK_SYNCED_AT_KEY)) || 0;
  return db.select<{ type: string; payload: string }>(
    "SELECT type, payload FROM outbox WHERE type IN ('sale.completed', 'sale.returned') AND error IS NULL " +
      "AND (sent_at IS NULL OR sent_at >= ?) AND payload LIKE ?",
    [syncedAt, `%${productId}%`],
  );
}
