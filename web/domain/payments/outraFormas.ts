// The store-defined payment forms from the store setting `pdv.formas`.
import { outraFormaTPagLabels, type OutraForma, type OutraFormaTPag } from "../../records/payment";

const MAX_FORMAS = 6;
const MAX_NOME = 24;

function isTPag(text: string): text is OutraFormaTPag {
  return Object.hasOwn(outraFormaTPagLabels, text);
}

function textOf(value: unknown): string {
  return typeof value === "string" || typeof value === "number" ? String(value) : "";
}

/**
 * The forms of the raw setting: not a list gives none; entries without a name
 * are dropped; at most six are kept. An entry without an id is called "f" and
 * its place among the kept ones; an unknown payment code becomes "99".
 */
export function parseOutraFormas(raw: unknown): OutraForma[] {
  if (!Array.isArray(raw)) return [];
  const named = raw.filter(
    (entry): entry is Record<string, unknown> => entry !== null && typeof entry === "object" && textOf((entry as Record<string, unknown>).nome).trim() !== "",
  );
  return named.slice(0, MAX_FORMAS).map((entry, index) => {
    const id = textOf(entry.id);
    const tPag = textOf(entry.tPag);
    return {
      id: id !== "" ? id : `f${index + 1}`,
      nome: textOf(entry.nome).trim().slice(0, MAX_NOME),
      tPag: isTPag(tPag) ? tPag : "99",
      ativo: entry.ativo !== false,
    };
  });
}
