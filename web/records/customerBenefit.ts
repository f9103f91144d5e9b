// A benefit a customer holds: a referral reward or a loyalty redemption.

export type BenefitRole = "indicador" | "indicado" | "fidelidade";

export interface CustomerBenefit {
  readonly id: string;
  readonly role: BenefitRole;
  /** "pct": `valor` is the per cent x 100 (1050 = 10,5 %); "valor": centavos. */
  readonly tipo: "pct" | "valor";
  readonly valor: number;
  /** Smallest subtotal it can be used on (0 = any). */
  readonly minCompraCents: number;
  /** Largest discount it may give; null for no cap. */
  readonly tetoCents: number | null;
  /** Whether it may be used while a line has a promotion. */
  readonly acumulaPromocao: boolean;
  /** Instant after which it is void. */
  readonly expiresAt: number;
  /** Loyalty redemption only: the points (or cashback centavos) it consumes. */
  readonly pontos?: number;
}
