// Input masks applied while a field is typed, with the caret kept in place.

import { digitsOnly, normalizePhone, type MaskKind } from "./validators";
import { documentChars } from "../records/storedForms";

/** The caret-aware result of masking a field's text. */
export interface MaskedValue {
  valor: string;
  cursor: number | null;
}

const masks = {
  cpf: "###.###.###-##",
  cnpj: "##.###.###/####-##",
  cep: "#####-###",
  ncm: "####.##.##",
  cest: "##.###.##",
  telefone10: "(##) ####-####",
  telefone11: "(##) #####-####",
} as const;

/** Input attributes of each field kind. */
export const maskInputAttributes: Record<
  MaskKind,
  { inputMode: "numeric" | "text" | "tel" | "email"; type: "text" | "tel" | "email"; autoCapitalize: "none" | "characters" }
> = {
  cpf: { inputMode: "numeric", type: "text", autoCapitalize: "none" },
  cnpj: { inputMode: "text", type: "text", autoCapitalize: "characters" },
  documento: { inputMode: "text", type: "text", autoCapitalize: "characters" },
  telefone: { inputMode: "tel", type: "tel", autoCapitalize: "none" },
  cep: { inputMode: "numeric", type: "text", autoCapitalize: "none" },
  ncm: { inputMode: "numeric", type: "text", autoCapitalize: "none" },
  cest: { inputMode: "numeric", type: "text", autoCapitalize: "none" },
  email: { inputMode: "email", type: "email", autoCapitalize: "none" },
};

/** The characters of a text that a mask of this kind places. */
export function significantChars(kind: MaskKind, text: string): string {
  if (kind === "email") return text;
  if (kind === "cnpj" || kind === "documento") return documentChars(text);
  return digitsOnly(text);
}

function isSignificant(kind: MaskKind, ch: string): boolean {
  return significantChars(kind, ch) !== "";
}

/**
 * Places the value's characters into the mask: "#" takes the next character,
 * anything else is copied; stops when the value is used up, so a literal shows
 * only once a character follows it.
 */
export function applyMask(value: string, mask: string): string {
  let out = "";
  let i = 0;
  for (const m of mask) {
    if (i >= value.length) break;
    out += m === "#" ? value[i++] : m;
  }
  return out;
}

/** The masked form of a typed text for a field kind. */
export function maskText(kind: MaskKind, text: string): string {
  switch (kind) {
    case "cpf":
      return applyMask(digitsOnly(text).slice(0, 11), masks.cpf);
    case "cnpj":
      return applyMask(documentChars(text).slice(0, 14), masks.cnpj);
    case "documento": {
      const c = documentChars(text).slice(0, 14);
      return applyMask(c, c.length <= 11 && /^\d*$/.test(c) ? masks.cpf : masks.cnpj);
    }
    case "cep":
      return applyMask(digitsOnly(text).slice(0, 8), masks.cep);
    case "ncm":
      return applyMask(digitsOnly(text).slice(0, 8), masks.ncm);
    case "cest":
      return applyMask(digitsOnly(text).slice(0, 7), masks.cest);
    case "telefone": {
      let d = digitsOnly(text);
      if (d.length > 11) d = normalizePhone(d);
      d = d.slice(0, 11);
      if (d.length === 0) return "";
      if (d.length <= 2) return "(" + d;
      return applyMask(d, d.length <= 10 ? masks.telefone10 : masks.telefone11);
    }
    case "email":
      return text.replace(/\s/g, "");
  }
}

/**
 * Masks a typed text and finds where the caret goes: just after the same
 * number of significant characters that stood before the caret, or at the end
 * when masking changed them (always null for e-mail or without a caret).
 */
export function maskWithCursor(kind: MaskKind, text: string, caret: number | null): MaskedValue {
  const valor = maskText(kind, text);
  if (kind === "email" || caret === null) return { valor, cursor: null };
  const before = significantChars(kind, text.slice(0, caret));
  if (!significantChars(kind, valor).startsWith(before)) return { valor, cursor: valor.length };
  let cursor = 0;
  for (let seen = 0; seen < before.length; cursor++) {
    if (isSignificant(kind, valor[cursor])) seen++;
  }
  return { valor, cursor };
}

/**
 * Backspace or Delete next to literal mask characters: deletes the nearest
 * significant character beyond the literal run instead. Null when the field's
 * own deletion is fine (or for e-mail).
 */
export function maskDeletion(kind: MaskKind, text: string, caret: number, key: string): MaskedValue | null {
  if (kind === "email") return null;
  if (key === "Backspace") {
    if (caret <= 0 || isSignificant(kind, text[caret - 1])) return null;
    let i = caret;
    while (i > 0 && !isSignificant(kind, text[i - 1])) i--;
    if (i === 0) return null;
    return maskWithCursor(kind, text.slice(0, i - 1) + text.slice(i), i - 1);
  }
  if (key === "Delete") {
    if (caret >= text.length || isSignificant(kind, text[caret])) return null;
    let i = caret;
    while (i < text.length && !isSignificant(kind, text[i])) i++;
    if (i >= text.length) return null;
    return maskWithCursor(kind, text.slice(0, i) + text.slice(i + 1), caret);
  }
  return null;
}
