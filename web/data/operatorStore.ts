// The operator table as the catalogue fills it: operators with their PIN hash for
// the PIN checks, one operator by id, and the names for the seller list.
import { operatorFromRow, type Operator, type OperatorRow } from "../records/operators";
import type { LocalDb } from "./localDb";

/** An operator with the PIN hash their row keeps; the hash never leaves the PIN checks. */
export interface OperatorWithPin {
  readonly operator: Operator;
  readonly pinHash: string;
}

type PinRow = OperatorRow & { pin_hash: string };

const withPin = (row: PinRow): OperatorWithPin => ({ operator: operatorFromRow(row), pinHash: row.pin_hash });

/** Every operator with their PIN hash, in stored order. */
export async function operatorsWithPins(db: LocalDb): Promise<OperatorWithPin[]> {
  const rows = await db.select<PinRow>("SELECT id, name, role, pin_hash, perms FROM operator");
  return rows.map(withPin);
}

export async function operatorWithPinById(db: LocalDb, id: string): Promise<OperatorWithPin | null> {
  const [row] = await db.select<PinRow>("SELECT id, name, role, pin_hash, perms FROM operator WHERE id = ?", [id]);
  return row ? withPin(row) : null;
}

export async function operatorById(db: LocalDb, id: string): Promise<Operator | null> {
  const [row] = await db.select<OperatorRow>("SELECT id, name, role, perms FROM operator WHERE id = ?", [id]);
  return row ? operatorFromRow(row) : null;
}

/** Every operator's id and name, in name order. */
export async function operatorNames(db: LocalDb): Promise<{ id: string; name: string }[]> {
  const rows = await db.select<{ id: string; name: string }>("SELECT id, name FROM operator ORDER BY name");
  return rows.map((row) => ({ id: row.id, name: row.name }));
}
