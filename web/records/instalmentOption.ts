// One row of the card instalment table, as a charge carries it.

export interface InstallmentOption {
  readonly n: number;
  readonly parcelCents: number;
  /** What the customer pays. */
  readonly totalCents: number;
  /** `totalCents` - amount. */
  readonly interestCents: number;
  readonly semJuros: boolean;
}
