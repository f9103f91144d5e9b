/**
 * The search form of a name (column `name_search`): decomposed, without
 * diacritics, lower case and trimmed, so "Pão de Açúcar " becomes
 * "pao de acucar".
 */
export function searchKey(text: string): string {
  return text.normalize("NFD").replace(/\p{Diacritic}/gu, "").toLowerCase().trim();
}
