// GS1 element strings (GS1-128, GS1 DataMatrix, GS1 QR Code): the product's
// GTIN plus lot, expiry date, serial number and net weight; and the access key
// inside the consultation address of an NFC-e QR code.

import { isValidGtin } from "./validators";

/** The FNC1 group separator that ends a variable-length value. */
export const GS = "\u001d";

/** What a GS1 element string carries for the register. */
export interface Gs1Read {
  /** The 14 digits of AI 01 or 02. */
  gtin: string;
  /** The code to look the product up by: the GTIN without a leading 0, else all 14 digits. */
  code: string;
  /** Lot (AI 10). */
  lote?: string;
  /** Expiry date YYYY-MM-DD (AI 17). */
  validade?: string;
  /** Serial number (AI 21). */
  serie?: string;
  /** Net weight in kilograms (AI 310n). */
  pesoKg?: number;
}

const fixedLengths: Record<string, number> = {
  "00": 18,
  "01": 14,
  "02": 14,
  "11": 6,
  "12": 6,
  "13": 6,
  "15": 6,
  "16": 6,
  "17": 6,
  "20": 2,
};
const variableAis3 = new Set(["240", "241", "250", "400"]);
const variableAis2 = new Set(["10", "21", "22", "30", "37"]);
const symbologyIds = ["]C1", "]d2", "]Q3", "]e0"];
const MAX_VALUE = 30;

/** Reads a GS1 element string, or null when the text is not one with a valid GTIN. */
export function parseGs1(code: string): Gs1Read | null {
  let t = code;
  const aim = symbologyIds.find((id) => t.startsWith(id));
  if (aim) t = t.slice(aim.length);
  if (/^\(\d{2,4}\)/.test(t)) t = t.replace(/\((\d{2,4})\)/g, `${GS}$1`).slice(1);
  if (!t.includes(GS) && !(/^01\d{16}/.test(t) && t.length > 18)) return null;

  let gtin: string | undefined;
  const read: Omit<Gs1Read, "gtin" | "code"> = {};
  let i = 0;
  while (i < t.length) {
    if (t[i] === GS) {
      i++;
      continue;
    }
    const ai2 = t.slice(i, i + 2);
    const fixed = fixedLengths[ai2];
    if (fixed !== undefined) {
      const value = t.slice(i + 2, i + 2 + fixed);
      if (ai2 === "01" || ai2 === "02") gtin = value;
      if (ai2 === "17") {
        const date = gs1Expiry(value);
        if (date) read.validade = date;
        else delete read.validade;
      }
      i += 2 + fixed;
      continue;
    }
    const ai4 = t.slice(i, i + 4);
    if (/^31[0-6]\d$/.test(ai4)) {
      const value = t.slice(i + 4, i + 10);
      if (ai4.startsWith("310") && /^\d{6}$/.test(value)) read.pesoKg = Number(value) / 10 ** Number(ai4[3]);
      i += 10;
      continue;
    }
    const ai3 = t.slice(i, i + 3);
    const aiLength = variableAis3.has(ai3) ? 3 : variableAis2.has(ai2) ? 2 : 0;
    if (aiLength === 0) break;
    const start = i + aiLength;
    const gsAt = t.indexOf(GS, start);
    const end = gsAt < 0 ? t.length : gsAt;
    const value = t.slice(start, end).slice(0, MAX_VALUE);
    if (ai2 === "10" && aiLength === 2) read.lote = value;
    if (ai2 === "21" && aiLength === 2) read.serie = value;
    i = end;
  }

  if (gtin === undefined || gtin.length !== 14 || !isValidGtin(gtin)) return null;
  return { gtin, code: gtin.startsWith("0") ? gtin.slice(1) : gtin, ...read };
}

/** A GS1 date YYMMDD as YYYY-MM-DD (day 00 = the month's last day), or undefined. */
export function gs1Expiry(yymmdd: string): string | undefined {
  if (!/^\d{6}$/.test(yymmdd)) return undefined;
  const year = 2000 + Number(yymmdd.slice(0, 2));
  const month = Number(yymmdd.slice(2, 4));
  if (month < 1 || month > 12) return undefined;
  let day = yymmdd.slice(4, 6);
  if (day === "00") day = String(new Date(Date.UTC(year, month, 0)).getUTCDate());
  return `${year}-${String(month).padStart(2, "0")}-${day.padStart(2, "0")}`;
}

/** The local date of an instant as YYYY-MM-DD. */
function localDate(d: Date): string {
  const p = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}

/** True when the date (YYYY-MM-DD) lies before today's local date; an item on its expiry day is not expired. */
export function isExpired(date: string | null | undefined, today: Date): boolean {
  if (!date) return false;
  return date < localDate(today);
}

/** The 44-digit NFC-e access key after "p=" or "chNFe=" in a consultation address, or null. */
export function accessKeyFromQrUrl(text: string): string | null {
  const m = /[?&](?:p|chNFe)=(\d{44})/.exec(text);
  return m ? m[1] : null;
}
