// What the benefits picker offers a customer on the sale: their referral
// benefits still valid, then the loyalty redemptions their balance allows.
import type { LocalDb } from "../data/localDb";
import type { CustomerBenefit } from "./benefits";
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

/** The offer for the customer, or null when the customer is not on this register. */
export async function customerBenefitsOffer(
  db: LocalDb,
  customerId: string,
  fidelidade: FidelidadeSettings | null,
  sale: Sale,
  now: number,
): Promise<BenefitsOffer | null> {
  const customer = await customerById(db, customerId);
  if (!customer) return null;
  const balance = await loyaltyPointsWithUnsent(db, customerId);
  return {
    customer,
    benefits: [
      ...customer.benefits.filter((b) => !(b.expiresAt < now)),
      ...loyaltyRedemptionOptions(fidelidade, balance, sale),
    ],
    balanceText: fidelidade ? loyaltyAmountText(fidelidade, balance) : null,
  };
}

/** What the menu entry says when there is nothing to open the picker for. */
export const NOTHING_TO_USE = "O cliente não tem benefícios nem pontos para usar agora";
