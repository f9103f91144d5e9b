// Texts, numbers and instants as the NF-e layout writes them, and the element
// text of the canonical XML the document writer produces.

/** The fiscal documents' fixed offset, -03:00, in milliseconds. */
const OFFSET_MS = 3 * 60 * 60 * 1000;

/**
 * A free text as the layout accepts it: composed (NFC); control characters
 * become spaces; Latin-1 characters stay; any other character becomes the first
 * character of its canonical decomposition when that is Latin-1 (ő -> o), else
 * it is dropped; white space runs become one space; trimmed, cut to `max`
 * characters and trimmed again.
 */
export function nfeText(text: string | null | undefined, max: number): string {
  let out = "";
  for (const ch of (text ?? "").normalize("NFC")) {
    const code = ch.codePointAt(0)!;
    if (code < 32 || (code >= 127 && code <= 159)) out += " ";
    else if (code <= 255) out += ch;
    else {
      const base = ch.normalize("NFD").codePointAt(0)!;
      if (base <= 255 && !(base < 32 || (base >= 127 && base <= 159))) out += String.fromCodePoint(base);
    }
  }
  // Every character left is Latin-1, one UTF-16 unit each: slice cuts characters.
  return out.replace(/\s+/g, " ").trim().slice(0, max).trim();
}

function pad2(n: number): string {
  return String(n).padStart(2, "0");
}

/** The calendar fields of an instant at -03:00, whatever the machine's time zone. */
export function brasiliaParts(instant: number): { year: number; month: number; day: number; hour: number; minute: number; second: number } {
  const d = new Date(instant - OFFSET_MS);
  return {
    year: d.getUTCFullYear(),
    month: d.getUTCMonth() + 1,
    day: d.getUTCDate(),
    hour: d.getUTCHours(),
    minute: d.getUTCMinutes(),
    second: d.getUTCSeconds(),
  };
}

/** An instant as YYYY-MM-DDTHH:MM:SS-03:00. */
export function nfeDateTime(instant: number): string {
  const p = brasiliaParts(instant);
  return `${String(p.year).padStart(4, "0")}-${pad2(p.month)}-${pad2(p.day)}T${pad2(p.hour)}:${pad2(p.minute)}:${pad2(p.second)}-03:00`;
}

/** Centavos as reais with two decimals and "." (1250 -> "12.50"). */
export function nfeMoney(cents: number): string {
  if (!Number.isSafeInteger(cents)) throw new RangeError(`valor em centavos inválido: ${cents}`);
  const negative = cents < 0;
  const abs = Math.abs(cents);
  return `${negative ? "-" : ""}${Math.floor(abs / 100)}.${pad2(abs % 100)}`;
}

/**
 * A decimal number with exactly `decimals` decimals and ".", from its shortest
 * decimal text rounded half up (1.25 with 4 -> "1.2500").
 */
export function nfeDecimal(value: number, decimals: number): string {
  if (!Number.isFinite(value) || value < 0) throw new RangeError(`número inválido: ${value}`);
  const m = /^(\d+)(?:\.(\d+))?(?:e([+-]\d+))?$/.exec(String(value));
  if (!m) throw new RangeError(`número inválido: ${value}`);
  let digits = BigInt(m[1] + (m[2] ?? ""));
  let scale = (m[2] ?? "").length - Number(m[3] ?? "0");
  if (scale < 0) {
    digits *= 10n ** BigInt(-scale);
    scale = 0;
  }
  let scaled: bigint;
  if (scale <= decimals) scaled = digits * 10n ** BigInt(decimals - scale);
  else {
    const div = 10n ** BigInt(scale - decimals);
    scaled = digits / div + ((digits % div) * 2n >= div ? 1n : 0n);
  }
  return fixedPoint(scaled, decimals);
}

/** An integer count of 10^-decimals units as text with that many decimals. */
export function fixedPoint(scaled: bigint, decimals: number): string {
  const text = scaled.toString().padStart(decimals + 1, "0");
  return decimals === 0 ? text : `${text.slice(0, -decimals)}.${text.slice(-decimals)}`;
}

/** Element text as canonical XML writes it: "&", "<", ">" and carriage return escaped. */
export function escapeText(value: string): string {
  return value.replace(/[&<>\r]/g, (c) => (c === "&" ? "&amp;" : c === "<" ? "&lt;" : c === ">" ? "&gt;" : "&#xD;"));
}

/** One element with its text and an explicit end tag. */
export function el(tag: string, value: string | number): string {
  return `<${tag}>${escapeText(String(value))}</${tag}>`;
}
