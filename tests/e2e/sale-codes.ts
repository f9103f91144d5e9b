// The barcodes of the sale screen's end-to-end catalogue.

/** The EAN-13 of catalogue product `i`: 789, nine digits of i, its check digit. */
export function eanOf(i: number): string {
  const body = "789" + String(i).padStart(9, "0");
  let sum = 0;
  for (let k = 0; k < 12; k++) sum += Number(body[k]) * (k % 2 === 0 ? 1 : 3);
  return body + String((10 - (sum % 10)) % 10);
}

/** The barcode of the phone sold under serial control (outside the catalogue's numbers). */
export const PHONE_EAN = eanOf(900_000_001);
export const PHONE_SERIAL = "356938035643809";
