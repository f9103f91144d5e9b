// The customer table: the catalogue's customers replaced in one go, the lookups the
// register makes, a customer registered here and a used benefit taken off the list.
import { type CustomerBenefit } from "../records/customerBenefit";
import { searchKey } from "../records/storedForms";
import type { LocalDb, Statement } from "./localDb";

export interface Customer {
  id: string;
  name: string;
  document: string | null;
  phone: string | null;
  creditLimitCents: number | null;
  balanceCents: number;
  crediarioOpenCents: number;
  referralCode: string | null;
  benefits: CustomerBenefit[];
  loyaltyCode: string | null;
  loyaltyPoints: number;
}

/** A customer as the catalogue sends it. */
export interface CatalogCustomer {
  id: string;
  name: string;
  document?: string | null;
  phone?: string | null;
  creditLimitCents?: number | null;
  balanceCents: number;
  crediarioOpenCents?: number | null;
  referralCode?: string | null;
  benefits?: readonly CustomerBenefit[] | null;
  loyaltyCode?: string | null;
  loyaltyPoints?: number | null;
}

const CUSTOMER_COLUMNS =
  "id, name, document, phone, credit_limit_cents, balance_cents, crediario_open_cents, referral_code, benefits, loyalty_code, loyalty_points";

interface CustomerRow {
  id: string;
  name: string;
  document: string | null;
  phone: string | null;
  credit_limit_cents: number | null;
  balance_cents: number;
  crediario_open_cents: number | null;
  referral_code: string | null;
  benefits: string | null;
  loyalty_code: string | null;
  loyalty_points: number | null;
}

/** The stored benefit list; unreadable JSON reads as no benefits. */
export function parseBenefits(text: string | null): CustomerBenefit[] {
  if (!text) return [];
  try {
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? parsed.filter((b): b is CustomerBenefit => typeof b === "object" && b !== null && !Array.isArray(b)) : [];
  } catch {
    return [];
  }
}

function customerFromRow(row: CustomerRow): Customer {
  return {
    id: row.id,
    name: row.name,
    document: row.document,
    phone: row.phone,
    creditLimitCents: row.credit_limit_cents,
    balanceCents: row.balance_cents,
    crediarioOpenCents: row.crediario_open_cents ?? 0,
    referralCode: row.referral_code,
    benefits: parseBenefits(row.benefits),
    loyaltyCode: row.loyalty_code,
    loyaltyPoints: row.loyalty_points ?? 0,
  };
}

async function selectCustomers(db: LocalDb, where: string, params: readonly (string | number)[]): Promise<Customer[]> {
  const rows = await db.select<CustomerRow>(`SELECT ${CUSTOMER_COLUMNS} FROM customer ${where}`, params);
  return rows.map(customerFromRow);
}

/**
 * Replaces the customer table with the catalogue's list, keeping every
 * customer registered here whose `customer.created` event is still unsent. An
 * event whose payload has no id is left out of the kept list: a NULL there
 * would make NOT IN match nothing and keep every row.
 */
export function customerSyncStatements(customers: readonly CatalogCustomer[]): Statement[] {
  return [
    {
      sql:
        "DELETE FROM customer WHERE id NOT IN (SELECT json_extract(payload, '$.id') FROM outbox " +
        "WHERE type = 'customer.created' AND sent_at IS NULL AND json_extract(payload, '$.id') IS NOT NULL)",
    },
    ...customers.map((c): Statement => ({
      sql:
        "INSERT OR REPLACE INTO customer (id, name, name_search, document, phone, credit_limit_cents, balance_cents, " +
        "crediario_open_cents, referral_code, benefits, loyalty_code, loyalty_points) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      params: [
        c.id,
        c.name,
        searchKey(c.name),
        c.document ?? null,
        c.phone ?? null,
        c.creditLimitCents ?? null,
        c.balanceCents,
        c.crediarioOpenCents ?? 0,
        c.referralCode ?? null,
        Array.isArray(c.benefits) && c.benefits.length > 0 ? JSON.stringify(c.benefits) : null,
        c.loyaltyCode ?? null,
        c.loyaltyPoints ?? 0,
      ],
    })),
  ];
}

/** Customers whose document is exactly the text. */
export function customersByDocument(db: LocalDb, document: string, limit: number): Promise<Customer[]> {
  return selectCustomers(db, "WHERE document = ? LIMIT ?", [document, limit]);
}

/** Customers whose document starts with the digits or whose phone contains any of the phone texts, by name. */
export function customersByDocumentPrefixOrPhone(db: LocalDb, digits: string, phones: readonly [string, string], limit: number): Promise<Customer[]> {
  return selectCustomers(db, "WHERE document LIKE ? OR phone LIKE ? OR phone LIKE ? ORDER BY name LIMIT ?", [
    `${digits}%`,
    `%${phones[0]}%`,
    `%${phones[1]}%`,
    limit,
  ]);
}

/** Customers whose name's search key contains the key, those starting with it first. */
export function customersByNameKey(db: LocalDb, key: string, limit: number): Promise<Customer[]> {
  return selectCustomers(db, "WHERE name_search LIKE ? ORDER BY CASE WHEN name_search LIKE ? THEN 0 ELSE 1 END, name LIMIT ?", [`%${key}%`, `${key}%`, limit]);
}

export async function customerById(db: LocalDb, id: string): Promise<Customer | null> {
  const [customer] = await selectCustomers(db, "WHERE id = ?", [id]);
  return customer ?? null;
}

/** The customer of a loyalty code exactly as stored. */
export async function customerByStoredLoyaltyCode(db: LocalDb, code: string): Promise<Customer | null> {
  const [customer] = await selectCustomers(db, "WHERE loyalty_code = ? LIMIT 1", [code]);
  return customer ?? null;
}

/** The payloads (parsed JSON) of this register's unsent finalised sales of the customer. */
export async function unsentSalePayloadsOf(db: LocalDb, customerId: string): Promise<unknown[]> {
  const rows = await db.select<{ payload: string }>(
    "SELECT payload FROM outbox WHERE type = 'sale.completed' AND sent_at IS NULL AND json_extract(payload, '$.customer.id') = ?",
    [customerId],
  );
  return rows.map((row) => JSON.parse(row.payload) as unknown);
}

/** The id, name and document of the customer holding the document, if any. */
export async function customerNameByDocument(db: LocalDb, document: string): Promise<{ id: string; name: string; document: string } | null> {
  const [row] = await db.select<{ id: string; name: string; document: string }>("SELECT id, name, document FROM customer WHERE document = ? LIMIT 1", [
    document,
  ]);
  return row ?? null;
}

/** A customer registered at the register, with a zero balance. */
export function customerInsertStatement(customer: { id: string; name: string; document: string; phone: string | null; creditLimitCents: number }): Statement {
  return {
    sql: "INSERT INTO customer (id, name, name_search, document, phone, credit_limit_cents, balance_cents) VALUES (?, ?, ?, ?, ?, ?, 0)",
    params: [customer.id, customer.name, searchKey(customer.name), customer.document, customer.phone, customer.creditLimitCents],
  };
}

/**
 * The one statement that takes a used benefit off the customer's list (NULL
 * when none is left), for the finalisation batch to carry. It reads and writes
 * the list inside that statement, so a list the catalogue replaced since the
 * sale began is the one changed. Nothing changes for an unknown customer, an
 * unknown benefit, or a stored list that is not a JSON list.
 */
export function consumeCustomerBenefit(customerId: string, benefitId: string): Statement {
  return {
    sql:
      "UPDATE customer SET benefits = (SELECT CASE WHEN COUNT(*) = 0 THEN NULL ELSE json_group_array(json(value)) END " +
      "FROM json_each(customer.benefits) WHERE json_extract(value, '$.id') IS NOT ?) " +
      "WHERE id = ? AND json_valid(benefits) AND json_type(benefits) = 'array'",
    params: [benefitId, customerId],
  };
}
