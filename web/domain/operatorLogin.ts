// The two searches of the operator table by PIN: logging in, and finding who
// authorises an act that needs a permission.
import type { LocalDb } from "../data/localDb";
import type { Operator, OperatorRow } from "./operators";
import { operatorFromRow } from "./operators";
import { isPinForm, verifyPin } from "./operatorPin";
import { operatorCan } from "./permissions";

type PinRow = OperatorRow & { pin_hash: string };

function readOperatorRows(db: LocalDb): Promise<PinRow[]> {
  return db.select<PinRow>("SELECT id, name, role, pin_hash, perms FROM operator");
}

/**
 * The operator whose PIN matches first, in stored order, when that operator
 * may sell; null otherwise (the search ends at the first matching PIN).
 */
export async function loginByPin(db: LocalDb, pin: string): Promise<Operator | null> {
  if (!isPinForm(pin)) return null;
  for (const row of await readOperatorRows(db)) {
    if (!(await verifyPin(pin, row.pin_hash))) continue;
    const operator = operatorFromRow(row);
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
  for (const row of await readOperatorRows(db)) {
    const operator = operatorFromRow(row);
    if (!operatorCan(operator, key)) continue;
    if (await verifyPin(pin, row.pin_hash)) return operator;
  }
  return null;
}
