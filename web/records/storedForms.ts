// The forms texts are stored and matched in: a name's search key, a serial
// number, a document's letters and digits.

/** Printable ASCII that NFD leaves as it is, without the two diacritics "^" and "`". */
const PLAIN_ASCII = /^[\x20-\x5d\x5f\x61-\x7e]*$/;

/**
 * The search form of a name (column `name_search`): decomposed, without
 * diacritics, lower case and trimmed, so "Pão de Açúcar " becomes
 * "pao de acucar".
 */
export function searchKey(text: string): string {
  if (PLAIN_ASCII.test(text)) return text.toLowerCase().trim();
  const key = text
    .normalize("NFD")
    .replace(/\p{Diacritic}/gu, "")
    .toLowerCase()
    .trim();
  // The decomposition leaves the engine holding the key as two-byte text even when
  // every character is now plain: rebuilt from single characters, it is stored one
  // byte per character, which halves the catalogue batches that carry it (they are
  // serialised and copied to the host whole).
  return key.split("").join("");
}

/** A serial number without white space, in upper case. */
export function normalizeSerial(text: string): string {
  return text.replace(/\s/g, "").toUpperCase();
}

/** Letters in upper case and digits of a text, nothing else (empty for a missing value). */
export function documentChars(text: string | null | undefined): string {
  return (text ?? "").toUpperCase().replace(/[^0-9A-Z]/g, "");
}
