// The exchange QR code of a receipt, and recognising it when it is scanned again.

/** The text of a receipt's exchange QR code. */
export function exchangeQrText(saleId: string): string {
  return `VENDA:${saleId}`;
}

// "venda" in any case, at most one separator that is not a hexadecimal digit,
// then the start of a sale id: 8 hex digits, "-", 4 hex digits, "-".
const SALE_RECEIPT_CODE = /^venda[^0-9a-f]?[0-9a-f]{8}-[0-9a-f]{4}-/i;

/** True for a scanned sale receipt code ("VENDA:" and a sale id); the short sale number alone is not one. */
export function isSaleReceiptCode(text: string): boolean {
  return SALE_RECEIPT_CODE.test(text.trim());
}
