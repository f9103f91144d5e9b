// Sales on hold as stored: one row per held sale, its sale kept as JSON text.
import type { LocalDb, Statement } from "./localDb";

/** A held sale's row; `saleJson` is the sale exactly as it was held. */
export interface StoredHeldSale {
  readonly id: string;
  readonly label: string;
  readonly saleJson: string;
  readonly heldAt: number;
  readonly heldBy: string;
}

interface HoldRow {
  id: string;
  label: string;
  sale: string;
  held_at: number | bigint;
  held_by: string;
}

/** Every held sale's row, oldest first. */
export async function storedHeldSales(db: LocalDb): Promise<StoredHeldSale[]> {
  const rows = await db.select<HoldRow>("SELECT * FROM sale_hold ORDER BY held_at");
  return rows.map((row) => ({
    id: row.id,
    label: row.label,
    saleJson: row.sale,
    heldAt: Number(row.held_at),
    heldBy: row.held_by,
  }));
}

export async function heldSaleCount(db: LocalDb): Promise<number> {
  const [count] = await db.select<{ n: number | bigint }>("SELECT COUNT(*) AS n FROM sale_hold");
  return Number(count?.n ?? 0);
}

/** The sale text of one held sale, or null when there is no such row. */
export async function heldSaleJson(db: LocalDb, id: string): Promise<string | null> {
  const [row] = await db.select<{ sale: string }>("SELECT sale FROM sale_hold WHERE id = ?", [id]);
  return row ? row.sale : null;
}

export function heldSaleInsertStatement(held: StoredHeldSale): Statement {
  return {
    sql: "INSERT INTO sale_hold (id, label, sale, held_at, held_by) VALUES (?, ?, ?, ?, ?)",
    params: [held.id, held.label, held.saleJson, held.heldAt, held.heldBy],
  };
}

export function heldSaleDeleteStatement(id: string): Statement {
  return { sql: "DELETE FROM sale_hold WHERE id = ?", params: [id] };
}
