// Serial and IMEI numbers of units in stock, kept normalised: which product a
// typed serial belongs to.
import type { LocalDb } from "../data/localDb";
import { productBaseBySerial, serialProductId } from "../data/serialStore";
import { normalizeSerial } from "../records/storedForms";
import { type ProductInfo } from "../records/catalogProduct";

export type SerialProduct = Omit<ProductInfo, "variantLabel" | "imageUrl" | "hasVariants">;

/** The active product a serial belongs to, with the serial in its normalised form. */
export async function findBySerial(db: LocalDb, text: string): Promise<{ product: SerialProduct; serial: string } | null> {
  const serial = normalizeSerial(text);
  const product = await productBaseBySerial(db, serial);
  if (!product) return null;
  return { serial, product: { ...product, packQuantity: 1 } };
}

export async function serialBelongsTo(db: LocalDb, productId: string, text: string): Promise<boolean> {
  return (await serialProductId(db, normalizeSerial(text))) === productId;
}
