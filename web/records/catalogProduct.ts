// A catalogue product as the cloud sends it and the register stores it, what makes
// one unfit to store, and a product as the lookups answer it.
import { productSchema, type ProductRecord } from "./catalog";
import { parseRecord } from "./parse";

export interface CatalogBarcode {
  code: string;
  /** Units one reading of the code stands for (a pack code stands for 6, 12, ...). */
  quantity: number;
}

/** One product of the cloud's catalogue, as stored by `productUpsertStatements`. */
export type CatalogProduct = ProductRecord;

/** A product as the lookups answer it. */
export interface ProductInfo {
  id: string;
  name: string;
  internalCode: string | null;
  priceCents: number;
  unit: string;
  categoryId: string | null;
  serialControl: number;
  variantLabel: string | null;
  imageUrl: string | null;
  hasVariants: number;
  packQuantity: number;
  /** Why the product cannot be sold (its last update from the cloud was refused); null when it can. */
  blocked?: string | null;
}

export type ProductBase = Omit<ProductInfo, "variantLabel" | "imageUrl" | "hasVariants" | "packQuantity">;

/** Keeps web addresses and embedded pictures; anything else is dropped. */
export function storableImageUrl(url: string | null | undefined): string | null {
  if (typeof url !== "string") return null;
  return /^(https?:\/\/|data:image\/)/i.test(url) ? url : null;
}

/**
 * What makes a catalogue product unfit to store or sell, by its schema (the sale
 * limits' ranges: a price in whole centavos up to R$ 10 million, a net content
 * above 0 up to 100,000, pack quantities from 1 to 9,999, ...). Empty when the
 * product may be stored; each problem names its field.
 */
export function catalogProductProblems(product: unknown): string[] {
  const parsed = parseRecord(productSchema, product);
  return parsed.ok ? [] : parsed.problems;
}

/** Said when a product whose last update from the cloud was refused is scanned. */
export const BLOCKED_PRODUCT_TEXT = "Produto bloqueado: dados inválidos recebidos do servidor";

/** A catalogue product refused by the store; `problems` lists what is wrong with it. */
export class CatalogValueError extends Error {
  readonly productId: string;
  readonly problems: readonly string[];

  constructor(productId: string, problems: readonly string[]) {
    super(`produto ${productId}: ${problems.join("; ")}`);
    this.name = "CatalogValueError";
    this.productId = productId;
    this.problems = problems;
  }
}
