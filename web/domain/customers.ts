// The register's copy of the store's customers, plus those registered here and
// not yet sent: catalogue replacement, searches, credit and loyalty balances
// counting this register's unsent sales, registration and used benefits.
import {
  customerById,
  customerInsertStatement,
  customerNameByDocument,
  customerByStoredLoyaltyCode,
  customersByDocument,
  customersByDocumentPrefixOrPhone,
  customersByNameKey,
  unsentSalePayloadsOf,
  type Customer,
} from "../data/customerStore";
import type { LocalDb } from "../data/localDb";
import { outboxStatement } from "../data/outbox";
import { searchKey } from "../records/storedForms";
import type { SaleCustomer } from "./sale";
import { digitsOnly, documentKind, isValidCnpj, normalizePhone, validateCustomerForm, type CustomerFormErrors } from "./validators";
import { documentChars } from "../records/storedForms";
import type { Check } from "./result";

export type { CatalogCustomer, Customer } from "../data/customerStore";
import { customerCreditSchema } from "../records/catalog";
import { parseRecord } from "../records/parse";

export interface CustomerCredit {
  limit: number;
  balance: number;
  /** Fiado and crediário (with its surcharge) of this register's unsent sales. */
  pending: number;
  available: number;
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
    return customersByDocument(db, documentChars(t), limit);
  }
  const digits = digitsOnly(t);
  if (digits.length >= 4 && PHONE_OR_DOCUMENT.test(t)) {
    return customersByDocumentPrefixOrPhone(db, digits, [digits, normalizePhone(digits)], limit);
  }
  const key = searchKey(t);
  return customersByNameKey(db, key, limit);
}

/** The customer of a loyalty card code (trimmed, upper case); an empty code finds nobody. */
export async function customerByLoyaltyCode(db: LocalDb, code: string): Promise<Customer | null> {
  const normalized = code.trim().toUpperCase();
  if (normalized === "") return null;
  return customerByStoredLoyaltyCode(db, normalized);
}

// ---------------------------------------------------------------- balances

interface SalePayload {
  payments?: { method?: string; amountCents?: number; crediario?: { acrescimoCents?: number } }[];
  fidelidade?: { ganhos?: number; resgate?: { pontos?: number } | null } | null;
}

/** The payloads of this register's unsent finalised sales of the customer. */
async function unsentSalesOf(db: LocalDb, customerId: string): Promise<SalePayload[]> {
  return (await unsentSalePayloadsOf(db, customerId)) as SalePayload[];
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
  // A customer stored before the catalogue's records were read by their schema may hold
  // a limit or balance out of range (a negative balance would add to the credit): such a
  // customer has no credit to spend until the cloud sends values that can be used.
  if (!parseRecord(customerCreditSchema, customer).ok) return { limit: 0, balance: 0, pending: 0, available: 0 };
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

export type RegistrationResult = Check<
  { customer: SaleCustomer & { id: string; name: string; document: string }; existing: boolean },
  { errors: CustomerFormErrors }
>;

/**
 * Registers a customer at the register: validated, written with its
 * `customer.created` event in one batch; a customer already holding the
 * document is answered instead, and nothing is written.
 */
export async function registerCustomer(db: LocalDb, input: CustomerInput, context: RegistrationContext, now: number, id: string): Promise<RegistrationResult> {
  const checked = validateCustomerForm(input);
  if (!checked.ok) return { ok: false, errors: checked.errors };
  const { name, document, phone, email } = checked.value;
  const existing = await customerNameByDocument(db, document);
  if (existing) return { ok: true, customer: { id: existing.id, name: existing.name, document: existing.document }, existing: true };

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
    customerInsertStatement({ id, name, document, phone, creditLimitCents: context.limiteInicialCents ?? 0 }),
    outboxStatement("customer.created", payload, now),
  ]);
  return { ok: true, customer: { id, name, document }, existing: false };
}

/** A customer typed only by a valid CPF or CNPJ, for the receipt; null otherwise. */
export function documentOnlyCustomer(text: string): SaleCustomer | null {
  return documentKind(text) ? { id: null, name: null, document: documentChars(text) } : null;
}
