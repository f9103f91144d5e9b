// What the benefits picker offers a customer on the sale: their referral
// benefits still valid, then the loyalty redemptions their balance allows.
import type { LocalDb } from "../data/localDb";
import { type CustomerBenefit } from "../records/customerBenefit";
import { loyaltyPointsWithUnsent, type Customer } from "./customers";
import { customerById } from "../data/customerStore";
import { loyaltyAmountText, loyaltyRedemptionOptions, type FidelidadeSettings } from "./loyalty";
import type { Sale } from "./sale";

export interface BenefitsOffer {
  customer: Customer;
  benefits: CustomerBenefit[];
  /** The loyalty balance as text when the store has a programme, else null. */
  balanceText: string | null;
}

/** What the customer's held sales already carry: benefits used and points redeemed. */
export interface HeldClaims {
  benefitIds: Set<string>;
  pontos: number;
}

/** The benefits and loyalty points the customer's held sales already claim, so no other sale is offered them. */
export function heldClaims(held: readonly Sale[], customerId: string): HeldClaims {
  const benefitIds = new Set<string>();
  let pontos = 0;
  for (const sale of held) {
    if (sale.customer?.id !== customerId) continue;
    if (sale.beneficio?.id) benefitIds.add(sale.beneficio.id);
    pontos += sale.fidelidade?.resgate?.pontos ?? 0;
  }
  return { benefitIds, pontos };
}

/**
 * The offer for the customer, or null when the customer is not on this register.
 * What the customer's held sales (`held`) already carry is left out: their
 * benefits are not offered again and their redeemed points are not counted.
 */
export async function customerBenefitsOffer(
  db: LocalDb,
  customerId: string,
  fidelidade: FidelidadeSettings | null,
  sale: Sale,
  now: number,
  held: readonly Sale[] = [],
): Promise<BenefitsOffer | null> {
  const customer = await customerById(db, customerId);
  if (!customer) return null;
  const claims = heldClaims(held, customerId);
  const balance = Math.max(0, (await loyaltyPointsWithUnsent(db, customerId)) - claims.pontos);
  return {
    customer,
    benefits: [
      ...customer.benefits.filter((b) => !(b.expiresAt < now) && !claims.benefitIds.has(b.id)),
      ...loyaltyRedemptionOptions(fidelidade, balance, sale),
    ],
    balanceText: fidelidade ? loyaltyAmountText(fidelidade, balance) : null,
  };
}
