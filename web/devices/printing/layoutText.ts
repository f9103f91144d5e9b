// Text helpers shared by the printed layouts. Every length counts characters
// of the text before it is encoded for the printer.
import { formatBRL } from "../../domain/money";

function chars(text: string): string[] {
  return Array.from(text);
}

function length(text: string): number {
  return chars(text).length;
}

/** The first `n` characters of the text (nothing when n is not positive). */
export function clip(text: string, n: number): string {
  return chars(text).slice(0, Math.max(0, n)).join("");
}

/** An amount on paper: pt-BR with two decimals and no currency sign (1.234,56; -5,00). */
export function moneyText(cents: number): string {
  return formatBRL(cents).replace("R$\u00a0", "");
}

/**
 * Label and value on one line of `width` characters, the value at the right
 * edge; a long label is cut so that at least one space is left before the value.
 */
export function amountLine(label: string, value: string, width: number): string {
  const valueLength = length(value);
  const room = width - valueLength - 1;
  const shown = length(label) > room ? clip(label, room) : label;
  const spaces = Math.max(1, width - length(shown) - valueLength);
  return shown + " ".repeat(spaces) + value;
}

/**
 * The words of the text packed greedily into lines of at most `width`
 * characters; a word longer than a line is cut into pieces of `width`
 * characters, the last piece staying open for the next words.
 */
export function wrapWords(text: string, width: number): string[] {
  const w = Math.max(1, width);
  const lines: string[] = [];
  let current: string[] = [];
  for (const word of text.split(/\s+/).filter((piece) => piece !== "")) {
    const wordChars = chars(word);
    if (current.length === 0) current = wordChars;
    else if (current.length + 1 + wordChars.length <= w) current = [...current, " ", ...wordChars];
    else {
      lines.push(current.join(""));
      current = wordChars;
    }
    while (current.length > w) {
      lines.push(current.slice(0, w).join(""));
      current = current.slice(w);
    }
  }
  if (current.length > 0) lines.push(current.join(""));
  return lines;
}

/** The text preceded by half the free columns in spaces; a longer text is not cut. */
export function centre(text: string, columns: number): string {
  return " ".repeat(Math.max(0, Math.floor((columns - length(text)) / 2))) + text;
}

const PT_BR_SHORT_DATE_TIME = new Intl.DateTimeFormat("pt-BR", { dateStyle: "short", timeStyle: "short" });

/** Local date and time in the pt-BR short styles: 05/01/2026, 13:07. */
export function receiptDateTime(ms: number): string {
  return PT_BR_SHORT_DATE_TIME.format(ms);
}
