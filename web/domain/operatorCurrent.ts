// The logged-in operator, kept in kv `operator` so it survives a restart.
import type { LocalDb } from "../data/localDb";
import { kvGet, kvKeys, kvPut } from "../data/kv";
import { operatorById } from "../data/operatorStore";
import type { Operator } from "../records/operators";

const OPERATOR_KEY = kvKeys.operator;

/** Logs the operator in, or out with null; written by itself, outside any batch. */
export async function setCurrentOperator(db: LocalDb, operator: Operator | null): Promise<void> {
  await kvPut(db, OPERATOR_KEY, operator === null ? "" : JSON.stringify(operator));
}

/**
 * The logged-in operator as the catalogue now describes them, so a role or
 * permission change applies at once; null when nobody is logged in or the
 * operator left the catalogue.
 */
export async function readCurrentOperator(db: LocalDb): Promise<Operator | null> {
  const stored = await kvGet(db, OPERATOR_KEY);
  if (!stored) return null;
  let id: unknown;
  try {
    id = (JSON.parse(stored) as { id?: unknown } | null)?.id;
  } catch {
    return null;
  }
  if (typeof id !== "string") return null;
  return operatorById(db, id);
}
