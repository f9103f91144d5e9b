// Transaction ids of manual PIX payments, made from the sale id.
import type { Sale } from "../sale";

const PREFIX_LENGTH = 23;

function txidPrefix(sale: Sale): string {
  return sale.id.replace(/-/g, "").slice(0, PREFIX_LENGTH);
}

/**
 * The ordinal for the next manual PIX of the sale: one more than the number of
 * payments, and beyond every ordinal a PIX of the sale already carries in its
 * txid, so that removing a payment never lets a txid come round again.
 */
export function nextPixOrdinal(sale: Sale): number {
  const payments = sale.payments ?? [];
  const prefix = txidPrefix(sale);
  let largest = payments.length;
  for (const payment of payments) {
    const txid = payment.pix?.txid;
    if (typeof txid !== "string" || !txid.startsWith(prefix)) continue;
    const ordinal = txid.slice(prefix.length);
    if (/^\d{2,}$/.test(ordinal)) largest = Math.max(largest, Number(ordinal));
  }
  return largest + 1;
}

/**
 * The txid of a manual PIX: the sale id without hyphens cut to 23 characters,
 * then the ordinal in two digits (25 characters).
 */
export function pixTxid(sale: Sale, ordinal: number = nextPixOrdinal(sale)): string {
  return txidPrefix(sale) + String(ordinal).padStart(2, "0");
}
