// The statements that apply one catalogue page: the products upserted with their
// barcodes replaced, the reference tables the page carries replaced whole while
// keeping what this register made and the cloud has not yet received, the kv
// values, and the cursor. Rows of one shape go as one SQL text with its list of
// rows, which the connection prepares once and runs per row, so a page of thousands
// of products is a few dozen entries in one short transaction.
import { PRODUCT_COLUMNS, productBlockStatement, productRowValues } from "./productStore";
import type { CatalogProduct } from "../records/catalogProduct";
import type { VoucherRecord } from "../records/catalog";
import type { CleanCatalogPage, RefusedRecord } from "../records/catalogPage";
import { customerSyncStatements } from "./customerStore";
import { serialSyncStatements } from "./serialStore";
import { stockSyncStatements } from "./stockStore";
import { kvKeys, kvPutStatement } from "./kv";
import type { BatchStatement, RowsStatement, SqlParam, Statement } from "./localDb";

/** Ids per "DELETE ... IN (...)": well under SQLite's limit of bound values. */
const MAX_IDS = 500;

/** A catalogue page with the records that matched their schemas (`readCatalogPage`). */
export type CatalogPage = CleanCatalogPage;

export type CatalogVoucher = VoucherRecord;

export interface CatalogPageStatements {
  statements: BatchStatement[];
  /** Products written by the page. */
  products: number;
  /** Records of the page left out, each with its kind and id. */
  refused: RefusedRecord[];
}

// ---------------------------------------------------------------- one text, many rows

/** `head` + " VALUES (?, ...)" + `tail`, run once for each row: one text for all the rows. */
export function rowsStatement(head: string, width: number, rows: readonly (readonly SqlParam[])[], tail = ""): RowsStatement {
  return { sql: `${head} VALUES (${Array.from({ length: width }, () => "?").join(", ")})${tail}`, rows };
}

/**
 * The same statements, with every run of two or more consecutive statements of
 * one SQL text written as one statement run once per row: the engine runs the
 * same text with the same values in the same order, so the outcome is the same.
 */
export function coalesceRuns(statements: readonly Statement[]): BatchStatement[] {
  const out: BatchStatement[] = [];
  for (let i = 0; i < statements.length;) {
    const sql = statements[i].sql;
    let end = i + 1;
    while (end < statements.length && statements[end].sql === sql) end++;
    if (end - i === 1) out.push(statements[i]);
    else out.push({ sql, rows: statements.slice(i, end).map((s) => s.params ?? []) });
    i = end;
  }
  return out;
}

// ---------------------------------------------------------------- products

const UPSERT_PRODUCTS_HEAD = `INSERT INTO product (${PRODUCT_COLUMNS.join(", ")})`;
const UPSERT_PRODUCTS_TAIL = ` ON CONFLICT(id) DO UPDATE SET ${PRODUCT_COLUMNS.filter((c) => c !== "id")
  .map((c) => `${c} = excluded.${c}`)
  .join(", ")}`;

/** Each product once, by its last entry, in the order of those last entries. */
function lastEntries(products: readonly CatalogProduct[]): CatalogProduct[] {
  const last = new Map<string, CatalogProduct>();
  for (const product of products) {
    last.delete(product.id);
    last.set(product.id, product);
  }
  return [...last.values()];
}

/**
 * Upserts the products and replaces their barcodes, as one product after the
 * other would: a product that comes twice counts by its last entry, a code that
 * moves to another product of the page ends on the later one.
 */
export function productPageStatements(products: readonly CatalogProduct[]): BatchStatement[] {
  const unique = lastEntries(products);
  const ids = unique.map((p) => [p.id] as const);
  const barcodeRows: SqlParam[][] = [];
  for (const product of unique) {
    for (const barcode of product.barcodes ?? []) barcodeRows.push([barcode.code, product.id, barcode.quantity ?? 1]);
  }
  const deletes: Statement[] = [];
  for (let start = 0; start < ids.length; start += MAX_IDS) {
    const chunk = ids.slice(start, start + MAX_IDS);
    deletes.push({
      sql: `DELETE FROM product_barcode WHERE product_id IN (${chunk.map(() => "?").join(", ")})`,
      params: chunk.map(([id]) => id),
    });
  }
  return [
    rowsStatement(UPSERT_PRODUCTS_HEAD, PRODUCT_COLUMNS.length, unique.map(productRowValues), UPSERT_PRODUCTS_TAIL),
    ...deletes,
    rowsStatement("INSERT OR REPLACE INTO product_barcode (code, product_id, quantity)", 3, barcodeRows),
  ];
}

// ---------------------------------------------------------------- vouchers

/**
 * Replaces the voucher table with the cloud's list, then applies again what the
 * cloud has not learnt yet: the vouchers of returns whose `sale.returned` event
 * is unsent (a voucher the list already has keeps the list's row), and the
 * voucher debits of sales whose `sale.completed` event is unsent (never below 0).
 * A stored payload that is not JSON is passed over.
 */
export function voucherSyncStatements(vouchers: readonly CatalogVoucher[]): BatchStatement[] {
  return [
    { sql: "DELETE FROM voucher" },
    rowsStatement(
      "INSERT INTO voucher (code, balance_cents, expires_at, customer_id)",
      4,
      vouchers.map((v) => [v.code, v.balanceCents, v.expiresAt, v.customerId ?? null]),
    ),
    {
      sql:
        "INSERT INTO voucher (code, balance_cents, expires_at, customer_id) " +
        "SELECT json_extract(payload, '$.voucher.code'), json_extract(payload, '$.voucher.valueCents'), " +
        "json_extract(payload, '$.voucher.expiresAt'), json_extract(payload, '$.customerId') " +
        "FROM outbox WHERE type = 'sale.returned' AND sent_at IS NULL " +
        "AND (CASE WHEN json_valid(payload) THEN json_type(payload, '$.voucher.code') = 'text' ELSE 0 END) " +
        "ORDER BY id ON CONFLICT(code) DO NOTHING",
    },
    {
      sql:
        "WITH debit(code, cents) AS (" +
        "SELECT json_extract(p.value, '$.vale.code'), SUM(json_extract(p.value, '$.amountCents')) " +
        "FROM outbox o, json_each(CASE WHEN json_valid(o.payload) THEN o.payload ELSE '{}' END, '$.payments') p " +
        "WHERE o.type = 'sale.completed' AND o.sent_at IS NULL " +
        "AND (CASE WHEN p.type = 'object' THEN json_extract(p.value, '$.method') = 'vale' " +
        "AND json_type(p.value, '$.amountCents') IN ('integer', 'real') ELSE 0 END) " +
        "GROUP BY 1) " +
        "UPDATE voucher SET balance_cents = MAX(0, balance_cents - (SELECT cents FROM debit WHERE debit.code = voucher.code)) " +
        "WHERE code IN (SELECT code FROM debit)",
    },
  ];
}

// ---------------------------------------------------------------- contingency numbering

/**
 * kv `contingency_next` = {serie, next}, unless the stored value is of the same
 * series with a greater `next` (numbers this register already used are never
 * handed out again). A stored value that is not JSON is replaced.
 */
export function contingencyNextStatement(serie: unknown, next: number): Statement {
  return {
    sql:
      "INSERT INTO kv (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = CASE " +
      "WHEN NOT json_valid(kv.value) THEN excluded.value " +
      "WHEN json_extract(kv.value, '$.serie') = json_extract(excluded.value, '$.serie') " +
      "AND json_extract(kv.value, '$.next') > json_extract(excluded.value, '$.next') THEN kv.value " +
      "ELSE excluded.value END",
    params: [kvKeys.contingencyNext, JSON.stringify({ serie, next })],
  };
}

// ---------------------------------------------------------------- the page

function present<T>(value: T | null | undefined): value is T {
  return value !== undefined && value !== null;
}

/**
 * Every statement of one page, in the order the page is applied. `requestedAt`
 * is the instant before the page was requested (the stock list's), `receivedAt`
 * the instant after it arrived (`last_sync_at`).
 */
export function catalogPageStatements(page: CatalogPage, instants: { requestedAt: number; receivedAt: number }): CatalogPageStatements {
  const statements = [...productPageStatements(page.products), ...referenceStatements(page, instants)];
  return { statements, products: page.products.length, refused: page.refused };
}

/** Products built per slice by `catalogPageStatementsInSlices`. */
const PRODUCTS_PER_SLICE = 500;

/**
 * The same statements as `catalogPageStatements`, built a slice of products at a
 * time with `pause` awaited between slices, so that a large page does not hold the
 * page's event loop (the scanner and the screens run there) for the whole build.
 * Slices apply one after the other, as the products of the page would one at a
 * time, so the tables end the same.
 */
export async function catalogPageStatementsInSlices(
  page: CatalogPage,
  instants: { requestedAt: number; receivedAt: number },
  pause: () => Promise<void>,
): Promise<CatalogPageStatements> {
  const products = page.products;
  // A product given twice counts by its last entry across the whole page, as
  // `productPageStatements` does within one call.
  const unique = lastEntries(products);
  const statements: BatchStatement[] = [];
  for (let start = 0; start < unique.length; start += PRODUCTS_PER_SLICE) {
    await pause();
    for (const statement of productPageStatements(unique.slice(start, start + PRODUCTS_PER_SLICE))) statements.push(statement);
  }
  await pause();
  for (const statement of referenceStatements(page, instants)) statements.push(statement);
  return { statements, products: products.length, refused: page.refused };
}

/** Everything of a page after its products: reference tables, kv values and the cursor. */
function referenceStatements(page: CatalogPage, instants: { requestedAt: number; receivedAt: number }): BatchStatement[] {
  const statements: BatchStatement[] = page.blocked.map(({ id, problems }) => productBlockStatement(id, problems.join("; ")));
  statements.push({ sql: "DELETE FROM category" });
  statements.push(
    rowsStatement(
      "INSERT INTO category (id, name, setor)",
      3,
      page.categories.map((c) => [c.id, c.name, c.setor ?? null]),
    ),
  );

  if (present(page.operators)) {
    statements.push({ sql: "DELETE FROM operator" });
    statements.push(
      rowsStatement(
        "INSERT INTO operator (id, name, role, pin_hash, perms)",
        5,
        page.operators.map((o) => [o.id, o.name, o.role, o.pinHash, present(o.permissions) ? JSON.stringify(o.permissions) : null]),
      ),
    );
  }

  if (present(page.settings)) statements.push(kvPutStatement(kvKeys.settings, JSON.stringify(page.settings)));
  if (present(page.pixKeys)) statements.push(kvPutStatement(kvKeys.pixKeys, JSON.stringify(page.pixKeys)));
  if (present(page.store)) statements.push(kvPutStatement(kvKeys.storeInfo, JSON.stringify(page.store)));
  if (present(page.fiscal)) statements.push(kvPutStatement(kvKeys.fiscal, JSON.stringify(page.fiscal)));

  if ("pixGateway" in page) {
    statements.push(kvPutStatement(kvKeys.pixGateway, page.pixGateway === null ? "" : JSON.stringify(page.pixGateway)));
  }
  if ("pos" in page) statements.push(kvPutStatement(kvKeys.pos, page.pos === null ? "" : JSON.stringify(page.pos)));

  if ("contingencia" in page) {
    if (page.contingencia === null || page.contingencia === undefined) {
      statements.push({ sql: "DELETE FROM kv WHERE key = ?", params: [kvKeys.contingencyKit] });
    } else {
      statements.push(kvPutStatement(kvKeys.contingencyKit, JSON.stringify(page.contingencia)));
      // Only a whole count can number documents: anything else would store a
      // numbering the issuer reads as none, and it would start again at 1.
      const last = page.ultimoNumeroContingencia;
      if (typeof last === "number" && Number.isSafeInteger(last) && last >= 0) {
        statements.push(contingencyNextStatement(page.contingencia.serie, last + 1));
      }
    }
  }

  if (present(page.customers)) statements.push(...coalesceRuns(customerSyncStatements(page.customers)));
  if (present(page.promotions)) statements.push(kvPutStatement(kvKeys.promotions, JSON.stringify(page.promotions)));
  if (present(page.comunicados)) statements.push(kvPutStatement(kvKeys.comunicados, JSON.stringify(page.comunicados)));
  if (present(page.serials)) statements.push(...coalesceRuns(serialSyncStatements(page.serials)));
  if (present(page.stock)) statements.push(...coalesceRuns(stockSyncStatements(page.stock, instants.requestedAt)));
  if (present(page.vouchers)) statements.push(...voucherSyncStatements(page.vouchers));

  if ("minAppVersion" in page) {
    statements.push(kvPutStatement(kvKeys.minAppVersion, typeof page.minAppVersion === "string" ? page.minAppVersion : ""));
  }
  statements.push(kvPutStatement(kvKeys.catalogCursor, page.cursor));
  statements.push(kvPutStatement(kvKeys.lastSyncAt, String(instants.receivedAt)));
  return statements;
}
