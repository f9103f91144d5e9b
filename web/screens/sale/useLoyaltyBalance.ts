// The points balance of the sale's customer (with what is not yet sent), shown in
// the tally; null with no customer or no loyalty programme.
import { useEffect, useState } from "react";
import type { LocalDb } from "../../data/localDb";
import { loyaltyPointsWithUnsent } from "../../domain/customers";
import type { FidelidadeSettings } from "../../domain/loyalty";

export function useLoyaltyBalance(db: LocalDb, customerId: string | null, fidelidade: FidelidadeSettings | null): number | null {
  const [customerBalance, setCustomerBalance] = useState<number | null>(null);
  useEffect(() => {
    let live = true;
    if (!customerId || !fidelidade) {
      setCustomerBalance(null);
      return;
    }
    loyaltyPointsWithUnsent(db, customerId).then(
      (balance) => live && setCustomerBalance(balance),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [db, customerId, fidelidade]);
  return customerBalance;
}
