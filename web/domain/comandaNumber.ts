// The number of a comanda or table as typed or scanned: "12", "cmd-12", "Mesa 7",
// "comanda 0012"; 1 to 9999.

const PREFIX = /^\s*(?:cmd-|mesa|comanda)?\s*/i;

export function parseComandaNumber(text: string): number | null {
  const rest = text.replace(PREFIX, "").trim();
  if (!/^[0-9]{1,4}$/.test(rest)) return null;
  const numero = Number(rest);
  return numero >= 1 && numero <= 9999 ? numero : null;
}
