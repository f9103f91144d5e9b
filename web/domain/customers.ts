// The register's copy of the store's customers, plus those registered here and
// not yet sent: catalogue replacement, searches, credit and loyalty balances
// counting this register's unsent sales, registration and used benefits.
import type { CustomerBenefit } from "./benefits";
import { newId } from "../data/ids";
import type { LocalDb, Statement } from "../data/localDb";
import { outboxStatement } from "../data/outbox";
import { searchKey } from "./catalogSearchKey";
import type { SaleCustomer } from "./sale";
import {
  digitsOnly,
  documentChars,
  documentKind,
  isValidCnpj,
  normalizePhone,
  validateCustomerForm,
  type CustomerFormErrors,
} from "./validators";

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

export interface CustomerCredit {
  limit: number;
  balance: number;
  /** Fiado and crediário (with its surcharge) of this register's unsent sales. */
  pending: number;
  available: number;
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
    return Array.isArray(parsed)
      ? parsed.filter((b): b is CustomerBenefit => typeof b === "object" && b !== null && !Array.isArray(b))
      : [];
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

// ---------------------------------------------------------------- catalogue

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
    ...customers.map(
      (c): Statement => ({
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
      }),
    ),
  ];
}

// ---------------------------------------------------------------- searches

const PHONE_OR_DOCUMENT = /^[\d\s.\-/()+]+$/;

/**
 * Customers by document, phone or name: an alphanumeric CNPJ exactly; four or
 * more digits (with only spaces and . - / ( ) + besides) by document prefix or
 * phone; anything else by name, names that start with the text first.
 */
export async function searchCustomers(db: LocalDb, text: string, limit = 20): Promise<Customer[]> {
  const t = text.trim();
  if (t === "") return [];
  if (isValidCnpj(t) && /[a-z]/i.test(t)) {
    return selectCustomers(db, "WHERE document = ? LIMIT ?", [documentChars(t), limit]);
  }
  const digits = digitsOnly(t);
  if (digits.length >= 4 && PHONE_OR_DOCUMENT.test(t)) {
    return selectCustomers(db, "WHERE document LIKE ? OR phone LIKE ? OR phone LIKE ? ORDER BY name LIMIT ?", [
      `${digits}%`,
      `%${digits}%`,
      `%${normalizePhone(digits)}%`,
      limit,
    ]);
  }
  const key = searchKey(t);
  return selectCustomers(
    db,
    "WHERE name_search LIKE ? ORDER BY CASE WHEN name_search LIKE ? THEN 0 ELSE 1 END, name LIMIT ?",
    [`%${key}%`, `${key}%`, limit],
  );
}

export async function customerById(db: LocalDb, id: string): Promise<Customer | null> {
  const [customer] = await selectCustomers(db, "WHERE id = ?", [id]);
  return customer ?? null;
}

/** The customer of a loyalty card code (trimmed, upper case); an empty code finds nobody. */
export async function customerByLoyaltyCode(db: LocalDb, code: string): Promise<Customer | null> {
  const normalized = code.trim().toUpperCase();
  if (normalized === "") return null;
  const [customer] = await selectCustomers(db, "WHERE loyalty_code = ? LIMIT 1", [normalized]);
  return customer ?? null;
}

// ---------------------------------------------------------------- balances

interface SalePayload {
  payments?: { method?: string; amountCents?: number; crediario?: { acrescimoCents?: number } }[];
  fidelidade?: { ganhos?: number; resgate?: { pontos?: number } | null } | null;
}

/** The payloads of this register's unsent finalised sales of the customer. */
async function unsentSalesOf(db: LocalDb, customerId: string): Promise<SalePayload[]> {
  const rows = await db.select<{ payload: string }>(
    "SELECT payload FROM outbox WHERE type = 'sale.completed' AND sent_at IS NULL AND json_extract(payload, '$.customer.id') = ?",
    [customerId],
  );
  return rows.map((row) => JSON.parse(row.payload) as SalePayload);
}

const num = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** The loyalty balance with what this register's unsent sales earned and redeemed; 0 for an unknown customer. */
export async function loyaltyPointsWithUnsent(db: LocalDb, customerId: string): Promise<number> {
  const customer = await customerById(db, customerId);
  if (!customer) return 0;
  let points = customer.loyaltyPoints;
  for (const sale of await unsentSalesOf(db, customerId)) {
    points += num(sale.fidelidade?.ganhos) - num(sale.fidelidade?.resgate?.pontos);
  }
  return points;
}

/** The credit available for fiado and crediário, counting this register's unsent sales. */
export async function customerCredit(db: LocalDb, customerId: string): Promise<CustomerCredit | null> {
  const customer = await customerById(db, customerId);
  if (!customer) return null;
  const limit = customer.creditLimitCents ?? 0;
  const balance = customer.balanceCents + customer.crediarioOpenCents;
  let pending = 0;
  for (const sale of await unsentSalesOf(db, customerId)) {
    for (const p of sale.payments ?? []) {
      if (p.method === "fiado") pending += num(p.amountCents);
      else if (p.method === "crediario") pending += num(p.amountCents) + num(p.crediario?.acrescimoCents);
    }
  }
  return { limit, balance, pending, available: Math.max(0, limit - balance - pending) };
}

// ---------------------------------------------------------------- registration

export interface CustomerInput {
  name?: string | null;
  document?: string | null;
  phone?: string | null;
  email?: string | null;
}

export interface RegistrationContext {
  createdBy: string;
  authorizedBy: string | null;
  terminalId?: string | null;
  limiteInicialCents?: number | null;
}

export type RegistrationResult =
  | { ok: false; errors: CustomerFormErrors }
  | { ok: true; customer: SaleCustomer & { id: string; name: string; document: string }; existing: boolean };

/**
 * Registers a customer at the register: validated, written with its
 * `customer.created` event in one batch; a customer already holding the
 * document is answered instead, and nothing is written.
 */
export async function registerCustomer(
  db: LocalDb,
  input: CustomerInput,
  context: RegistrationContext,
  now: number,
): Promise<RegistrationResult> {
  const checked = validateCustomerForm(input);
  if (!checked.ok) return { ok: false, errors: checked.errors };
  const { name, document, phone, email } = checked.value;
  const [existing] = await db.select<{ id: string; name: string; document: string }>(
    "SELECT id, name, document FROM customer WHERE document = ? LIMIT 1",
    [document],
  );
  if (existing) return { ok: true, customer: { id: existing.id, name: existing.name, document: existing.document }, existing: true };

  const id = newId(now);
  const payload = {
    id,
    name,
    document,
    phone,
    email,
    createdBy: context.createdBy,
    authorizedBy: context.authorizedBy,
    ...(context.terminalId ? { terminalId: context.terminalId } : {}),
    createdAt: now,
  };
  await db.batch([
    {
      sql:
        "INSERT INTO customer (id, name, name_search, document, phone, credit_limit_cents, balance_cents) VALUES (?, ?, ?, ?, ?, ?, 0)",
      params: [id, name, searchKey(name), document, phone, context.limiteInicialCents ?? 0],
    },
    outboxStatement("customer.created", payload, now),
  ]);
  return { ok: true, customer: { id, name, document }, existing: false };
}

/** A customer typed only by a valid CPF or CNPJ, for the receipt; null otherwise. */
export function documentOnlyCustomer(text: string): SaleCustomer | null {
  return documentKind(text) ? { id: null, name: null, document: documentChars(text) } : null;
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
