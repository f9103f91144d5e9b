// The books of returns (table `sale_return`) and exchange vouchers (table `voucher`).
import type { LocalDb, Statement } from "./localDb";

/** A voucher as the register keeps it. */
export interface VoucherRow {
  readonly code: string;
  readonly balanceCents: number;
  readonly expiresAt: number;
  readonly customerId: string | null;
}

/** The parsed payloads of the returns recorded here for one sale, oldest first. */
export async function readReturnsOfSale<T = unknown>(db: LocalDb, saleId: string): Promise<T[]> {
  const rows = await db.select<{ payload: string }>(
    "SELECT payload FROM sale_return WHERE sale_id = ? ORDER BY created_at, id",
    [saleId],
  );
  return rows.map((row) => JSON.parse(row.payload) as T);
}

export function returnInsertStatement(id: string, saleId: string, payload: string, at: number): Statement {
  return {
    sql: "INSERT INTO sale_return (id, sale_id, payload, created_at) VALUES (?, ?, ?, ?)",
    params: [id, saleId, payload, at],
  };
}

export async function readVoucher(db: LocalDb, code: string): Promise<VoucherRow | null> {
  const [row] = await db.select<{ code: string; balance_cents: number; expires_at: number; customer_id: string | null }>(
    "SELECT code, balance_cents, expires_at, customer_id FROM voucher WHERE code = ?",
    [code],
  );
  if (!row) return null;
  return {
    code: row.code,
    balanceCents: Number(row.balance_cents),
    expiresAt: Number(row.expires_at),
    customerId: row.customer_id ?? null,
  };
}

/** A plain insert: a code already in the table fails the batch instead of replacing that voucher. */
export function voucherInsertStatement(voucher: VoucherRow): Statement {
  return {
    sql: "INSERT INTO voucher (code, balance_cents, expires_at, customer_id) VALUES (?, ?, ?, ?)",
    params: [voucher.code, voucher.balanceCents, voucher.expiresAt, voucher.customerId],
  };
}

/**
 * The debit of `amountCents` from a voucher, guarded inside the batch: a
 * voucher that is missing, or whose balance is below the amount, fails the
 * statement (balance NULL), so the whole batch writes nothing.
 */
export function voucherDebitStatements(code: string, amountCents: number): Statement[] {
  return [
    {
      sql:
        "INSERT INTO voucher (code, balance_cents, expires_at, customer_id) " +
        "SELECT ?, NULL, 0, NULL WHERE NOT EXISTS (SELECT 1 FROM voucher WHERE code = ?)",
      params: [code, code],
    },
    {
      sql:
        "UPDATE voucher SET balance_cents = CASE WHEN balance_cents >= ? THEN balance_cents - ? END WHERE code = ?",
      params: [amountCents, amountCents, code],
    },
  ];
}

/** The engine's text when a guarded debit found no voucher or too small a balance. */
export const VOUCHER_DEBIT_FAILURE = "NOT NULL constraint failed: voucher.balance_cents";

/** The voucher table replaced by the given list. */
export function voucherReplaceStatements(vouchers: readonly VoucherRow[]): Statement[] {
  return [{ sql: "DELETE FROM voucher" }, ...vouchers.map(voucherInsertStatement)];
}
