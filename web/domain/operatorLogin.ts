// The two searches of the operator table by PIN: logging in, and finding who
// authorises an act that needs a permission.
import type { LocalDb } from "../data/localDb";
import { operatorsWithPins } from "../data/operatorStore";
import type { Operator } from "../records/operators";
import { isPinForm, verifyPin } from "./operatorPin";
import { operatorCan } from "./permissions";

/**
 * The operator whose PIN matches first, in stored order, when that operator
 * may sell; null otherwise (the search ends at the first matching PIN).
 */
export async function loginByPin(db: LocalDb, pin: string): Promise<Operator | null> {
  if (!isPinForm(pin)) return null;
  for (const { operator, pinHash } of await operatorsWithPins(db)) {
    if (!(await verifyPin(pin, pinHash))) continue;
    return operatorCan(operator, "venda.registrar") ? operator : null;
  }
  return null;
}

/**
 * The first operator, in stored order, who holds the key and whose PIN
 * matches; operators without the key are passed over without a derivation.
 */
export async function authorizeByPin(db: LocalDb, pin: string, key: string): Promise<Operator | null> {
  if (!isPinForm(pin)) return null;
  for (const { operator, pinHash } of await operatorsWithPins(db)) {
    if (!operatorCan(operator, key)) continue;
    if (await verifyPin(pin, pinHash)) return operator;
  }
  return null;
}
