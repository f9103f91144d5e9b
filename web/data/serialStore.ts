// The registry of serial and IMEI numbers of units in stock, replaced whole by
// the catalogue; serials are stored normalised.
import type { ProductBase } from "../records/catalogProduct";
import { normalizeSerial } from "../records/storedForms";
import { lookupRows, type LocalDb, type Statement } from "./localDb";
import { PRODUCT_BASE_COLUMNS, toProductBase } from "./productStore";

export function serialSyncStatements(serials: readonly { serial: string; productId: string }[]): Statement[] {
  return [
    { sql: "DELETE FROM product_serial", params: [] },
    ...serials.map((s) => ({
      sql: "INSERT OR REPLACE INTO product_serial (serial, product_id) VALUES (?, ?)",
      params: [normalizeSerial(s.serial), s.productId],
    })),
  ];
}

/** The active product of a serial given in its normalised form. */
export async function productBaseBySerial(db: LocalDb, serial: string): Promise<ProductBase | null> {
  // A lookup: a scanned serial does not wait behind a catalogue page being written.
  const [row] = await lookupRows<Record<string, unknown>>(
    db,
    `SELECT ${PRODUCT_BASE_COLUMNS} FROM product_serial s JOIN product p ON p.id = s.product_id ` + "WHERE s.serial = ? AND p.active = 1",
    [serial],
  );
  return row ? toProductBase(row) : null;
}

/** The product id a normalised serial is registered to, or null. */
export async function serialProductId(db: LocalDb, serial: string): Promise<string | null> {
  const [row] = await db.select<{ product_id: string }>("SELECT product_id FROM product_serial WHERE serial = ?", [serial]);
  return row ? row.product_id : null;
}
