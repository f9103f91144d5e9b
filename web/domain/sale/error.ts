/** Refusal of a sale or payment rule; the screens word `code` through `saleErrorMessages`. */
export class SaleError extends Error {
  readonly code: string;

  constructor(code: string) {
    super(code);
    this.name = "SaleError";
    this.code = code;
  }
}
