// The fiscal view of a finalised sale: items with their discounts and the
// default tax classification of a simple-national company, payments with their
// NFC-e payment codes and card groups, the change and the consumer.
import { documentChars } from "../records/storedForms";
import { activeLines, discountValueCents, lineAfterPromoCents, lineNetCents, linePromoCents, saleTotalCents } from "../domain/sale/totals";
import type { Sale, SaleLine } from "../records/sale";
import type { CardDetails, Payment } from "../records/payment";
import { NfceError } from "./nfceError";

export { NfceError };

/** A product's tax data, by product id. */
export interface ProductTaxData {
  readonly ncm: string | null;
  readonly cest: string | null;
  readonly internalCode: string | null;
}

export interface NfcePisCofins {
  readonly cst: "49";
  readonly vBC: 0;
  readonly aliquota: 0;
  readonly valor: 0;
}

export interface NfceItem {
  readonly numero: number;
  readonly codigo: string;
  readonly descricao: string;
  /** Empty when the product has none (the data is then refused). */
  readonly ncm: string;
  readonly cest: string | null;
  readonly cfop: "5405" | "5102";
  readonly unidade: string;
  readonly quantidade: number;
  readonly valorUnitarioCents: number;
  readonly valorBrutoCents: number;
  /** Promotion + line discount + share of the sale discount. */
  readonly descontoCents: number;
  readonly csosn: "500" | "102";
  readonly pisCofins: NfcePisCofins;
  readonly infAdProd?: string;
}

export interface NfceCardGroup {
  readonly tpIntegra: 1 | 2;
  readonly cnpj?: string;
  readonly tBand?: string;
  readonly cAut?: string;
}

export interface NfcePayment {
  readonly tPag: string;
  readonly valorCents: number;
  readonly card?: NfceCardGroup;
}

export interface NfceFiscalData {
  readonly itens: readonly NfceItem[];
  readonly pagamentos: readonly NfcePayment[];
  readonly trocoCents: number;
  readonly descontoCents: number;
  readonly totalCents: number;
  readonly destinatario: { readonly document: string } | null;
}

/** NFC-e payment-type code of each payment method ("outra" takes its form's own code). */
export const tPagByMethod: Readonly<Record<string, string>> = {
  dinheiro: "01",
  credito: "03",
  debito: "04",
  pix: "17",
  fiado: "05",
  crediario: "05",
  vale: "05",
};

/** Card brand codes, by the brand's name in lower case. */
export const cardBrandCodes: Readonly<Record<string, string>> = {
  visa: "01",
  mastercard: "02",
  "american express": "03",
  amex: "03",
  sorocred: "04",
  diners: "05",
  elo: "06",
  hipercard: "07",
  aura: "08",
  cabal: "09",
};

/** Acquirer CNPJs, by the normalised provider of the card's charge reference. */
export const acquirerCnpjByProvider: Readonly<Record<string, string>> = {
  mercadopago: "10573521000191",
  cielo: "01027058000191",
  rede: "01425787000104",
  redecard: "01425787000104",
  stone: "16501555000157",
  getnet: "10440482000154",
  pagseguro: "08561701000101",
  pagbank: "08561701000101",
};

const PIS_COFINS: NfcePisCofins = { cst: "49", vBC: 0, aliquota: 0, valor: 0 };

/** The provider without a leading "tef" or "tef:", in lower case, letters a-z only. */
export function normaliseProvider(provider: string): string {
  return provider
    .replace(/^tef:?/i, "")
    .toLowerCase()
    .replace(/[^a-z]/g, "");
}

/** The brand code of a card brand, letter case and surrounding spaces aside; "99" when unknown. */
export function cardBrandCode(brand: string | null | undefined): string {
  return cardBrandCodes[(brand ?? "").trim().toLowerCase().replace(/\s+/g, " ")] ?? "99";
}

/**
 * The card group of a card payment. It says "integrated" (tpIntegra 1) only when
 * the charge went through a terminal whose acquirer CNPJ is known and the
 * terminal gave an authorisation code: the authority refuses an integrated
 * payment without either. Anything less is tpIntegra 2 alone.
 */
export function nfceCardGroup(card: CardDetails | null | undefined): NfceCardGroup {
  if (!card?.pos) return { tpIntegra: 2 };
  const cnpj = acquirerCnpjByProvider[normaliseProvider(card.pos.provider ?? "")];
  const cAut = (card.authorization ?? "").slice(0, 128);
  if (!cnpj || cAut.trim() === "") return { tpIntegra: 2 };
  return { tpIntegra: 1, cnpj, tBand: cardBrandCode(card.brand), cAut };
}

/** The payment-type code of a payment. */
export function tPagOf(payment: Pick<Payment, "method" | "forma">): string {
  if (payment.method === "outra") return payment.forma?.tPag || "99";
  return tPagByMethod[payment.method] ?? "99";
}

/**
 * Shares the sale discount among the item nets in proportion, rounding down all
 * but the last share. No share may exceed its item's net: the centavos the last
 * share would carry beyond its net go, one at a time, to the items that still
 * have room, in order, so the shares always add up to the discount.
 */
export function shareSaleDiscount(discountCents: number, nets: readonly number[]): number[] {
  const n = nets.length;
  if (n === 0) return [];
  const total = nets.reduce((a, b) => a + b, 0);
  // floor(S x N / U) on integers: the product may pass 2^53.
  const shares = nets.map((net) => (total === 0 ? 0 : Number((BigInt(discountCents) * BigInt(net)) / BigInt(total))));
  shares[n - 1] = discountCents - shares.slice(0, -1).reduce((a, b) => a + b, 0);
  let leftover = Math.max(0, shares[n - 1] - nets[n - 1]);
  shares[n - 1] -= leftover;
  while (leftover > 0) {
    let moved = false;
    for (let i = 0; i < n && leftover > 0; i++) {
      if (shares[i] < nets[i]) {
        shares[i] += 1;
        leftover -= 1;
        moved = true;
      }
    }
    // More discount than the items are worth: the totals check refuses the data.
    if (!moved) {
      shares[n - 1] += leftover;
      break;
    }
  }
  return shares;
}

function itemCode(line: SaleLine, product: ProductTaxData | undefined): string {
  const internal = product?.internalCode;
  return internal ? internal : line.productId.slice(-12);
}

function serialsText(serials: readonly string[] | undefined): string | undefined {
  if (!serials || serials.length === 0) return undefined;
  return `${serials.length === 1 ? "IMEI" : "IMEIs"}: ${serials.join(", ")}`.slice(0, 500);
}

/**
 * The fiscal view of a finalised sale. Fails with an `NfceError` for a sale
 * without active items, products without an 8-digit NCM (or with a CEST that
 * is not 7 digits), or items that do not add up to the sale's total.
 */
export function computeNfceFiscalData(sale: Sale, products: ReadonlyMap<string, ProductTaxData>): NfceFiscalData {
  const lines = activeLines(sale);
  if (lines.length === 0) throw new NfceError("Venda sem itens");

  const nets = lines.map(lineNetCents);
  const subtotal = nets.reduce((a, b) => a + b, 0);
  const saleDiscount = discountValueCents(sale.discount, subtotal);
  const shares = shareSaleDiscount(saleDiscount, nets);

  const missingNcm: string[] = [];
  const badCest: string[] = [];
  const itens = lines.map((line, i): NfceItem => {
    const product = products.get(line.productId);
    const ncm = product?.ncm ?? "";
    if (!/^\d{8}$/.test(ncm)) missingNcm.push(line.name);
    const cest = product?.cest ? product.cest : null;
    // The layout takes a CEST of exactly 7 digits; anything else would void the document.
    if (cest !== null && !/^\d{7}$/.test(cest)) badCest.push(line.name);
    const promo = linePromoCents(line);
    const lineDiscount = discountValueCents(line.discount, lineAfterPromoCents(line));
    const infAdProd = serialsText(line.serials);
    return {
      numero: i + 1,
      codigo: itemCode(line, product),
      descricao: line.name.slice(0, 120),
      ncm: /^\d{8}$/.test(ncm) ? ncm : "",
      cest,
      cfop: cest ? "5405" : "5102",
      unidade: line.unit,
      quantidade: line.quantity,
      valorUnitarioCents: line.unitPriceCents,
      valorBrutoCents: line.totalCents,
      descontoCents: promo + lineDiscount + shares[i],
      csosn: cest ? "500" : "102",
      pisCofins: PIS_COFINS,
      ...(infAdProd === undefined ? {} : { infAdProd }),
    };
  });
  if (missingNcm.length > 0 || badCest.length > 0) {
    const problems = [
      ...(missingNcm.length > 0 ? [`sem NCM: ${missingNcm.join(", ")}`] : []),
      ...(badCest.length > 0 ? [`CEST inválido: ${badCest.join(", ")}`] : []),
    ];
    throw new NfceError(`Corrija o cadastro para emitir a NFC-e: ${problems.join("; ")}`);
  }

  const pagamentos = (sale.payments ?? []).map((payment): NfcePayment => {
    const base = { tPag: tPagOf(payment), valorCents: payment.amountCents };
    return payment.method === "credito" || payment.method === "debito" ? { ...base, card: nfceCardGroup(payment.card) } : base;
  });

  const descontoCents = itens.reduce((sum, item) => sum + item.descontoCents, 0);
  const totalCents = itens.reduce((sum, item) => sum + item.valorBrutoCents, 0) - descontoCents;
  const saleTotal = sale.totalCents ?? saleTotalCents(sale);
  if (totalCents !== saleTotal) {
    throw new NfceError(`Total da nota (${totalCents}) diferente da venda (${saleTotal})`);
  }

  const document = documentChars(sale.customer?.document);
  return {
    itens,
    pagamentos,
    trocoCents: sale.changeCents ?? 0,
    descontoCents,
    totalCents,
    destinatario: document.length === 11 || document.length === 14 ? { document } : null,
  };
}
