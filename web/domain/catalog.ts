// A catalogue product as the cloud sends it and the register stores it, what makes
// one unfit to store, and a product as the lookups answer it.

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

const isWholeAtLeast = (value: unknown, min: number): boolean =>
  typeof value === "number" && Number.isSafeInteger(value) && value >= min;

/**
 * What makes a catalogue product unfit to store: a price that is not a whole
 * number of centavos 0 or more (a text such as "12,50" included), a barcode
 * without a code, or a pack quantity that is not a whole number 1 or more.
 * Empty when the product may be stored. Each problem names its field.
 */
export function catalogProductProblems(product: CatalogProduct): string[] {
  const problems: string[] = [];
  if (typeof product.id !== "string" || product.id === "") problems.push("id: obrigatório");
  if (!isWholeAtLeast(product.priceCents, 0)) problems.push(`priceCents: ${JSON.stringify(product.priceCents)} não é um preço em centavos`);
  for (const barcode of product.barcodes ?? []) {
    if (typeof barcode?.code !== "string" || barcode.code === "") problems.push("barcodes: código vazio");
    else if (barcode.quantity != null && !isWholeAtLeast(barcode.quantity, 1)) {
      problems.push(`barcodes: ${barcode.code} com quantidade ${JSON.stringify(barcode.quantity)}`);
    }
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
