// A catalogue product as the cloud sends it and the register stores it, what makes
// one unfit to store, and a product as the lookups answer it.
import { isNetContent, isPackQuantity, isSellablePrice } from "./saleLimits";

export interface CatalogBarcode {
  code: string;
  /** Units one reading of the code stands for (a pack code stands for 6, 12, ...). */
  quantity: number;
}

/** One product of the cloud's catalogue, as stored by `productUpsertStatements`. */
export interface CatalogProduct {
  id: string;
  name: string;
  internalCode?: string | null;
  priceCents: number;
  unit: string;
  categoryId?: string | null;
  ncm?: string | null;
  cest?: string | null;
  taxProfileId?: string | null;
  active: boolean;
  updatedAt: number;
  serialControl?: boolean;
  parentId?: string | null;
  variantLabel?: string | null;
  netContent?: number | null;
  netContentUnit?: string | null;
  imageUrl?: string | null;
  barcodes?: CatalogBarcode[];
}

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
}

export type ProductBase = Omit<ProductInfo, "variantLabel" | "imageUrl" | "hasVariants" | "packQuantity">;

/** Keeps web addresses and embedded pictures; anything else is dropped. */
export function storableImageUrl(url: string | null | undefined): string | null {
  if (typeof url !== "string") return null;
  return /^(https?:\/\/|data:image\/)/i.test(url) ? url : null;
}

const isGiven = (value: unknown): boolean => value !== undefined && value !== null;

/**
 * What makes a catalogue product unfit to store or sell: not an object, an id that
 * is not a text, a price that is not a whole number of centavos from 0 to R$ 10
 * million (a text such as "12,50" included), a net content outside 0 to 100,000,
 * barcodes that are not a list, a barcode without a code, or a pack quantity that
 * is not a whole number from 1 to 9,999. A missing price is left to the table,
 * which refuses it as any missing required column. Empty when the product may be
 * stored; each problem names its field. One rule for the catalogue pull (which
 * leaves such a product out of its page) and for a single product (which is
 * refused).
 */
export function catalogProductProblems(product: unknown): string[] {
  if (product === null || typeof product !== "object") return ["produto: não é um objeto"];
  const { id, priceCents, netContent, barcodes } = product as { id?: unknown; priceCents?: unknown; netContent?: unknown; barcodes?: unknown };
  const problems: string[] = [];
  if (typeof id !== "string" || id === "") problems.push("id: obrigatório");
  if (isGiven(priceCents) && !isSellablePrice(priceCents)) problems.push(`priceCents: ${JSON.stringify(priceCents)} não é um preço em centavos`);
  if (isGiven(netContent) && !isNetContent(netContent)) problems.push(`netContent: ${JSON.stringify(netContent)} fora do intervalo`);
  if (isGiven(barcodes) && !Array.isArray(barcodes)) return [...problems, "barcodes: não é uma lista"];
  for (const barcode of (barcodes as unknown[] | null | undefined) ?? []) {
    const { code, quantity } = (barcode ?? {}) as { code?: unknown; quantity?: unknown };
    if (typeof code !== "string" || code === "") problems.push("barcodes: código vazio");
    else if (isGiven(quantity) && !isPackQuantity(quantity)) problems.push(`barcodes: ${code} com quantidade ${JSON.stringify(quantity)}`);
  }
  return problems;
}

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
