// Checks and display forms of the values operators type or the cloud sends:
// barcodes, product fields, IMEI and serial numbers, CPF/CNPJ (alphanumeric
// CNPJ included), telephone numbers, CEP, NCM, CEST and e-mail addresses.
// Pure functions; messages are the ones the screens show.

import { divideByDecimal, multiplyByDecimal } from "./money";
import type { Check } from "./result";
import { documentChars, normalizeSerial } from "../records/storedForms";
import { isNetContent, isPackQuantity, isSellablePrice, MAX_PACK_QUANTITY } from "../records/saleLimits";

export { parseMoney } from "./money";

/** Units a product may have. */
export const productUnits = ["UN", "KG", "G", "L", "ML", "M", "CX", "PCT", "DZ"] as const;
/** Units of a product's net content (lower case). */
export const netContentUnits = ["g", "kg", "ml", "l", "m", "un"] as const;

function range(from: number, to: number): number[] {
  return Array.from({ length: to - from + 1 }, (_, i) => from + i);
}

/** Telephone area codes (DDD) accepted, as two-digit texts. */
export const dddCodes: readonly string[] = [
  ...range(11, 19),
  21,
  22,
  24,
  27,
  28,
  ...range(31, 35),
  37,
  38,
  ...range(41, 49),
  51,
  ...range(53, 55),
  ...range(61, 69),
  71,
  ...range(73, 75),
  77,
  79,
  ...range(81, 89),
  ...range(91, 99),
].map(String);

/** Field kinds of the masked input. */
export type MaskKind = "cpf" | "cnpj" | "documento" | "telefone" | "cep" | "email" | "ncm" | "cest";

/** Result of `validateField`. */
export type FieldCheck = Check<{ valor: string | null }, { erro: string }>;

// ---------------------------------------------------------------- barcodes

/** Check digit (0-9) of a GTIN given without its check digit. */
export function gtinCheckDigit(digits: string): number {
  let sum = 0;
  for (let i = digits.length - 1, w = 3; i >= 0; i--, w = 4 - w) sum += Number(digits[i]) * w;
  return (10 - (sum % 10)) % 10;
}

/** A GTIN-8, -12, -13 or -14 of digits only with a right check digit. */
export function isValidGtin(text: string): boolean {
  if (!/^\d+$/.test(text) || ![8, 12, 13, 14].includes(text.length)) return false;
  return gtinCheckDigit(text.slice(0, -1)) === Number(text[text.length - 1]);
}

/** Why a product barcode cannot be stored, or null when it can. */
export function barcodeError(code: string): string | null {
  if (!/^[0-9A-Za-z-]{1,30}$/.test(code)) return "código de barras com caracteres inválidos";
  if (/^\d+$/.test(code) && [8, 12, 13, 14].includes(code.length) && !isValidGtin(code)) {
    return "dígito verificador do código de barras não confere";
  }
  return null;
}

// ---------------------------------------------------------------- products

/** A barcode of a product: a code (package quantity 1) or a code with its package quantity. */
export type BarcodeEntry = string | { code: string; quantity: number };

/** The product fields `validateProduct` checks. Money in centavos. */
export interface ProductFields {
  name: string;
  priceCents: number;
  costCents?: number | null;
  unit: string;
  internalCode?: string | null;
  barcodes?: readonly BarcodeEntry[] | null;
  ncm?: string | null;
  cest?: string | null;
  netContent?: number | null;
  netContentUnit?: string | null;
  serialControl?: boolean | null;
}

export type ProductErrors = Partial<
  Record<"name" | "priceCents" | "costCents" | "unit" | "internalCode" | "barcodes" | "ncm" | "cest" | "netContent" | "serialControl", string>
>;

function given<T>(v: T | null | undefined): v is T {
  return v !== null && v !== undefined;
}

function isNonNegativeInteger(v: unknown): boolean {
  return typeof v === "number" && Number.isInteger(v) && v >= 0;
}

/** Messages keyed by field for a product record; empty when the record is valid. */
export function validateProduct(p: ProductFields): ProductErrors {
  const e: ProductErrors = {};
  const name = (p.name ?? "").trim();
  if (name === "") e.name = "nome obrigatório";
  else if ([...name].length > 120) e.name = "nome com mais de 120 caracteres";
  if (!isSellablePrice(p.priceCents)) e.priceCents = "preço inválido";
  if (given(p.costCents) && !isNonNegativeInteger(p.costCents)) e.costCents = "custo inválido";
  if (!(productUnits as readonly string[]).includes(p.unit)) e.unit = "unidade inválida";
  if (given(p.internalCode) && !/^[A-Za-z0-9]{1,14}$/.test(p.internalCode)) {
    e.internalCode = "código interno: até 14 letras ou números";
  }
  const seen = new Set<string>();
  for (const entry of p.barcodes ?? []) {
    const { code, quantity } = typeof entry === "string" ? { code: entry, quantity: 1 } : entry;
    const err = barcodeError(code);
    if (err) e.barcodes = `${code}: ${err}`;
    if (!isPackQuantity(quantity)) {
      e.barcodes = `${code}: quantidade da embalagem deve ser de 1 a ${MAX_PACK_QUANTITY}`;
    }
    if (seen.has(code)) e.barcodes = `${code}: repetido`;
    seen.add(code);
  }
  if (given(p.ncm) && p.ncm !== "" && !/^\d{8}$/.test(p.ncm)) e.ncm = "NCM deve ter 8 dígitos";
  if (given(p.cest) && p.cest !== "" && !/^\d{7}$/.test(p.cest)) e.cest = "CEST deve ter 7 dígitos";
  const hasContent = given(p.netContent);
  const hasContentUnit = given(p.netContentUnit) && p.netContentUnit !== "";
  if (hasContent !== hasContentUnit) {
    e.netContent = "informe a quantidade e a unidade do conteúdo";
  } else if (hasContent && hasContentUnit) {
    if (!(netContentUnits as readonly string[]).includes(p.netContentUnit!)) e.netContent = "unidade do conteúdo inválida";
    const v = p.netContent!;
    if (!isNetContent(v)) e.netContent = "conteúdo inválido";
  }
  if (p.serialControl === true && p.unit !== "UN") e.serialControl = "IMEI / nº de série só para produto por unidade";
  return e;
}

/** A reference price: centavos per kg, l, m or un. */
export interface PricePerMeasure {
  cents: number;
  per: "kg" | "l" | "m" | "un";
}

const contentFactors: Record<string, { factor: number; per: PricePerMeasure["per"] }> = {
  g: { factor: 1000, per: "kg" },
  kg: { factor: 1, per: "kg" },
  ml: { factor: 1000, per: "l" },
  l: { factor: 1, per: "l" },
  m: { factor: 1, per: "m" },
  un: { factor: 1, per: "un" },
};

/**
 * The reference price a shelf label shows (centavos per measure), or null
 * when the product is already sold per measure or has no usable net content.
 */
export function pricePerMeasure(p: { unit: string; priceCents: number; netContent?: number | null; netContentUnit?: string | null }): PricePerMeasure | null {
  if (p.unit === "KG" || p.unit === "L" || p.unit === "M") return null;
  if (p.unit === "G") return { cents: multiplyByDecimal(p.priceCents, 1000), per: "kg" };
  if (p.unit === "ML") return { cents: multiplyByDecimal(p.priceCents, 1000), per: "l" };
  const f = p.netContentUnit ? contentFactors[p.netContentUnit] : undefined;
  if (!f || typeof p.netContent !== "number" || !Number.isFinite(p.netContent) || !(p.netContent > 0)) return null;
  return { cents: divideByDecimal(p.priceCents * f.factor, p.netContent), per: f.per };
}

// ---------------------------------------------------------------- serials

/** Exactly 15 digits with a valid Luhn check. */
export function isValidImei(text: string): boolean {
  if (!/^\d{15}$/.test(text)) return false;
  let sum = 0;
  for (let i = text.length - 1, pos = 0; i >= 0; i--, pos++) {
    let d = Number(text[i]);
    if (pos % 2 === 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
  }
  return sum % 10 === 0;
}

/** Why an IMEI / serial number cannot be used, or null when it can. */
export function serialError(text: string): string | null {
  const s = normalizeSerial(text);
  if (/^\d{14,16}$/.test(s)) return isValidImei(s) ? null : `IMEI ${s} inválido (15 dígitos, confira o verificador)`;
  return /^[A-Z0-9-]{4,30}$/.test(s) ? null : `Nº de série ${s} inválido`;
}

// ---------------------------------------------------------------- documents

/** The digits 0-9 of a text (empty for a missing value). */
export function digitsOnly(text: string | null | undefined): string {
  return (text ?? "").replace(/[^0-9]/g, "");
}

/** A CPF written with digits and optionally white space, ".", "-" and "/". */
export function isValidCpf(text: string): boolean {
  const d = digitsOnly(text);
  if (d !== text.replace(/[\s./-]/g, "") || d.length !== 11 || /^(\d)\1*$/.test(d)) return false;
  for (const k of [9, 10]) {
    let sum = 0;
    for (let i = 0; i < k; i++) sum += Number(d[i]) * (k + 1 - i);
    if (((sum * 10) % 11) % 10 !== Number(d[k])) return false;
  }
  return true;
}

const cnpjWeights1 = [5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2];
const cnpjWeights2 = [6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2];

function cnpjDigit(chars: string, weights: number[]): number {
  let sum = 0;
  for (let i = 0; i < weights.length; i++) sum += (chars.charCodeAt(i) - 48) * weights[i];
  const r = sum % 11;
  return r < 2 ? 0 : 11 - r;
}

/** A CNPJ, numeric or alphanumeric (12 characters 0-9/A-Z and two check digits). */
export function isValidCnpj(text: string): boolean {
  const c = documentChars(text);
  if (!/^[0-9A-Z]{12}\d{2}$/.test(c) || /^(.)\1*$/.test(c)) return false;
  return cnpjDigit(c, cnpjWeights1) === Number(c[12]) && cnpjDigit(c, cnpjWeights2) === Number(c[13]);
}

/** "cpf" or "cnpj" for a valid document, else null. */
export function documentKind(text: string): "cpf" | "cnpj" | null {
  const c = documentChars(text);
  if (/^\d{11}$/.test(c) && isValidCpf(c)) return "cpf";
  if (c.length === 14 && isValidCnpj(c)) return "cnpj";
  return null;
}

/** 11 digits as 000.000.000-00; anything else unchanged. */
export function formatCpf(text: string): string {
  const d = digitsOnly(text);
  return d.length === 11 ? `${d.slice(0, 3)}.${d.slice(3, 6)}.${d.slice(6, 9)}-${d.slice(9)}` : text;
}

/** 14 document characters as 00.000.000/0000-00 (letters kept); anything else unchanged. */
export function formatCnpj(text: string): string {
  const c = documentChars(text);
  return c.length === 14 ? `${c.slice(0, 2)}.${c.slice(2, 5)}.${c.slice(5, 8)}/${c.slice(8, 12)}-${c.slice(12)}` : text;
}

/** The CPF form for 11 digits, the CNPJ form for 14 characters, else the text unchanged. */
export function formatDocument(text: string | null | undefined): string {
  const c = documentChars(text);
  if (/^\d{11}$/.test(c)) return formatCpf(c);
  if (c.length === 14) return formatCnpj(c);
  return text ?? "";
}

// ---------------------------------------------------------------- contact data

/** The digits of a telephone number without the country code 55 or a trunk/carrier prefix. */
export function normalizePhone(text: string): string {
  const d = digitsOnly(text);
  if (d.startsWith("55") && (d.length === 12 || d.length === 13)) return d.slice(2);
  if (d.startsWith("0") && (d.length === 11 || d.length === 12)) return d.slice(1);
  if (d.startsWith("0") && (d.length === 13 || d.length === 14)) return d.slice(3);
  return d;
}

/** DDD + number: 11 digits for a mobile (third digit 9), 10 for a fixed line (third 2-8). */
export function isValidPhone(text: string): boolean {
  const n = normalizePhone(text);
  if (!dddCodes.includes(n.slice(0, 2))) return false;
  if (n.length === 11) return n[2] === "9";
  if (n.length === 10) return n[2] >= "2" && n[2] <= "8";
  return false;
}

/** 11 digits as (00) 00000-0000, 10 as (00) 0000-0000; anything else unchanged. */
export function formatPhone(text: string): string {
  const d = digitsOnly(text);
  if (d.length === 11) return `(${d.slice(0, 2)}) ${d.slice(2, 7)}-${d.slice(7)}`;
  if (d.length === 10) return `(${d.slice(0, 2)}) ${d.slice(2, 6)}-${d.slice(6)}`;
  return text;
}

/** 8 digits, not all zero. */
export function isValidCep(text: string): boolean {
  const d = digitsOnly(text);
  return d.length === 8 && d !== "00000000";
}

/** 8 digits. */
export function isValidNcm(text: string): boolean {
  return digitsOnly(text).length === 8;
}

/** 7 digits. */
export function isValidCest(text: string): boolean {
  return digitsOnly(text).length === 7;
}

/** 8 digits as 00000-000; anything else unchanged. */
export function formatCep(text: string): string {
  const d = digitsOnly(text);
  return d.length === 8 ? `${d.slice(0, 5)}-${d.slice(5)}` : text;
}

/** 8 digits as 0000.00.00; anything else unchanged. */
export function formatNcm(text: string): string {
  const d = digitsOnly(text);
  return d.length === 8 ? `${d.slice(0, 4)}.${d.slice(4, 6)}.${d.slice(6)}` : text;
}

/** 7 digits as 00.000.00; anything else unchanged. */
export function formatCest(text: string): string {
  const d = digitsOnly(text);
  return d.length === 7 ? `${d.slice(0, 2)}.${d.slice(2, 5)}.${d.slice(5)}` : text;
}

/** An e-mail address trimmed and in lower case. */
export function normalizeEmail(text: string): string {
  return text.trim().toLowerCase();
}

/** name@domain.tld, at most 254 characters. */
export function isValidEmail(text: string): boolean {
  const n = normalizeEmail(text);
  return n.length <= 254 && /^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/.test(n);
}

// ---------------------------------------------------------------- form fields

const emailExample = "nome@exemplo.com.br";

const fieldRules: Record<MaskKind, { valid: (t: string) => boolean; valor: (t: string) => string; erro: string }> = {
  cpf: { valid: isValidCpf, valor: digitsOnly, erro: "CPF inválido (confira os números)" },
  cnpj: { valid: isValidCnpj, valor: documentChars, erro: "CNPJ inválido (confira os números)" },
  documento: { valid: (t) => documentKind(t) !== null, valor: documentChars, erro: "CPF ou CNPJ inválido (confira os números)" },
  telefone: { valid: isValidPhone, valor: normalizePhone, erro: "Telefone inválido: use DDD + número, ex.: (11) 98888-1234" },
  cep: { valid: isValidCep, valor: digitsOnly, erro: "CEP inválido: são 8 números" },
  email: { valid: isValidEmail, valor: normalizeEmail, erro: `E-mail inválido, ex.: ${emailExample}` },
  ncm: { valid: isValidNcm, valor: digitsOnly, erro: "NCM tem 8 números, ex.: 1905.90.90" },
  cest: { valid: isValidCest, valor: digitsOnly, erro: "CEST tem 7 números, ex.: 17.049.00" },
};

/** Checks a field of the given kind: an empty field is ok with `valor` null. */
export function validateField(kind: MaskKind, text: string | null | undefined): FieldCheck {
  const t = (text ?? "").trim();
  if (t === "") return { ok: true, valor: null };
  const rule = fieldRules[kind];
  return rule.valid(t) ? { ok: true, valor: rule.valor(t) } : { ok: false, erro: rule.erro };
}

/** The display form of a field's value (an e-mail unchanged). */
export function formatField(kind: MaskKind, text: string): string {
  switch (kind) {
    case "cpf":
      return formatCpf(text);
    case "cnpj":
      return formatCnpj(text);
    case "documento":
      return formatDocument(text);
    case "telefone":
      return formatPhone(text);
    case "cep":
      return formatCep(text);
    case "ncm":
      return formatNcm(text);
    case "cest":
      return formatCest(text);
    case "email":
      return text;
  }
}

// ---------------------------------------------------------------- customer form

export function checkDocument(text: string): Check<{ digits: string; kind: "cpf" | "cnpj" }> {
  const kind = documentKind(text);
  return kind ? { ok: true, digits: documentChars(text), kind } : { ok: false, error: "CNPJ ou CPF inválido" };
}

export function checkEmail(text: string): Check<{ email: string | null }> {
  const r = validateField("email", text);
  return r.ok ? { ok: true, email: r.valor } : { ok: false, error: "E-mail inválido" };
}

export function checkPhone(text: string): Check<{ phone: string | null }> {
  const r = validateField("telefone", text);
  return r.ok ? { ok: true, phone: r.valor } : { ok: false, error: "Telefone inválido (DDD + número)" };
}

export interface CustomerFormValue {
  name: string;
  document: string;
  phone: string | null;
  email: string | null;
}

export type CustomerFormErrors = Partial<Record<keyof CustomerFormValue, string>>;

/** Checks the quick customer form; the document is required. */
export function validateCustomerForm(form: {
  name?: string | null;
  document?: string | null;
  phone?: string | null;
  email?: string | null;
}): Check<{ value: CustomerFormValue }, { errors: CustomerFormErrors }> {
  const errors: CustomerFormErrors = {};
  const name = (form.name ?? "").trim().replace(/\s+/g, " ");
  const nameLength = [...name].length;
  if (nameLength < 2) errors.name = "Informe o nome";
  else if (nameLength > 120) errors.name = "Nome com mais de 120 caracteres";
  const document = form.document ?? "";
  const doc = checkDocument(document);
  if (!doc.ok) errors.document = document.trim() === "" ? "Informe o CPF ou CNPJ" : "CPF ou CNPJ inválido";
  const phone = checkPhone(form.phone ?? "");
  if (!phone.ok) errors.phone = phone.error;
  const email = checkEmail(form.email ?? "");
  if (!email.ok) errors.email = email.error;
  if (!doc.ok || !phone.ok || !email.ok || Object.keys(errors).length > 0) return { ok: false, errors };
  return { ok: true, value: { name, document: doc.digits, phone: phone.phone, email: email.email } };
}
