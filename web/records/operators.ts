// The operator as the register passes it around, built from a row of table
// `operator`; it never carries the PIN hash.

export interface Operator {
  id: string;
  name: string;
  role: string;
  /** The explicit permission list from the cloud; absent when it sent none. */
  permissions?: string[];
}

export interface OperatorRow {
  id: string;
  name: string;
  role: string;
  perms: string | null;
}

export function operatorFromRow(row: OperatorRow): Operator {
  const operator: Operator = { id: row.id, name: row.name, role: row.role };
  const list = permissionList(row.perms);
  if (list !== null) operator.permissions = list;
  return operator;
}

function permissionList(perms: string | null): string[] | null {
  if (typeof perms !== "string" || perms === "") return null;
  try {
    const parsed: unknown = JSON.parse(perms);
    return Array.isArray(parsed) ? parsed.filter((k): k is string => typeof k === "string") : null;
  } catch {
    return null;
  }
}
