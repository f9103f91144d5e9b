// What a shelf label prints for a product found by code.
import type { LocalDb } from "../data/localDb";
import { isValidGtin, pricePerMeasure } from "./validators";
import type { CatalogBarcode } from "../records/catalogProduct";
import { findProductByCode, productBarcodes, productNetContent } from "../data/productStore";

export interface LabelData {
  nome: string;
  precoCents: number;
  unidade: string;
  barras: string | null;
  porMedida: { cents: number; per: string } | null;
  conteudo: string | null;
}

/**
 * The code printed on a shelf label: among single-unit barcodes, in the
 * given order, the first valid EAN-13, else the first valid EAN-8, else the
 * internal code trimmed, else null. Pack barcodes are never printed.
 */
export function pickLabelBarcode(barcodes: readonly CatalogBarcode[], internalCode: string | null | undefined): string | null {
  const singles = barcodes.filter((b) => Number(b.quantity) === 1).map((b) => b.code);
  const ean13 = singles.find((c) => c.length === 13 && isValidGtin(c));
  if (ean13 !== undefined) return ean13;
  const ean8 = singles.find((c) => c.length === 8 && isValidGtin(c));
  if (ean8 !== undefined) return ean8;
  const internal = (internalCode ?? "").trim();
  return internal === "" ? null : internal;
}

const contentNumber = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 3 });

/** The net content as printed ("5 kg", "0,5 l"), or null when either part is missing. */
export function netContentText(netContent: number | null, netContentUnit: string | null): string | null {
  if (netContent === null || netContent === undefined || !netContentUnit) return null;
  return `${contentNumber.format(netContent)} ${netContentUnit}`;
}

export async function labelDataByCode(db: LocalDb, code: string): Promise<(LabelData & { id: string }) | null> {
  const product = await findProductByCode(db, code.trim());
  if (!product) return null;
  const { netContent, netContentUnit } = await productNetContent(db, product.id);
  const barcodes = await productBarcodes(db, product.id);
  return {
    id: product.id,
    nome: product.name,
    precoCents: product.priceCents,
    unidade: product.unit,
    barras: pickLabelBarcode(barcodes, product.internalCode),
    porMedida: pricePerMeasure({
      priceCents: product.priceCents,
      unit: product.unit,
      netContent,
      netContentUnit,
    }),
    conteudo: netContentText(netContent, netContentUnit),
  };
}
