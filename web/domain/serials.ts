// The registry of serial and IMEI numbers of units in stock, replaced whole
// by the catalogue; serials are kept normalised.
import type { LocalDb, Statement } from "../data/localDb";
import { normalizeSerial } from "./validators";
import { PRODUCT_BASE_COLUMNS, toProductBase } from "../data/productStore";
import { type ProductInfo } from "./catalog";

export type SerialProduct = Omit<ProductInfo, "variantLabel" | "imageUrl" | "hasVariants">;

export function serialSyncStatements(serials: readonly { serial: string; productId: string }[]): Statement[] {
  return [
    { sql: "DELETE FROM product_serial", params: [] },
    ...serials.map((s) => ({
      sql: "INSERT OR REPLACE INTO product_serial (serial, product_id) VALUES (?, ?)",
      params: [normalizeSerial(s.serial), s.productId],
    })),
  ];
}

/** The active product a serial belongs to, with the serial in its normalised form. */
export async function findBySerial(
  db: LocalDb,
  text: string,
): Promise<{ product: SerialProduct; serial: string } | null> {
  const serial = normalizeSerial(text);
  const [row] = await db.select<Record<string, unknown>>(
    `SELECT ${PRODUCT_BASE_COLUMNS} FROM product_serial s JOIN product p ON p.id = s.product_id ` +
      "WHERE s.serial = ? AND p.active = 1",
    [serial],
  );
  if (!row) return null;
  return {
    serial,
    product: { ...toProductBase(row), packQuantity: 1 },
  };
}

export async function serialBelongsTo(db: LocalDb, productId: string, text: string): Promise<boolean> {
  const [row] = await db.select<{ product_id: string }>(
    "SELECT product_id FROM product_serial WHERE serial = ?",
    [normalizeSerial(text)],
  );
  return row !== undefined && row.product_id === productId;
}
