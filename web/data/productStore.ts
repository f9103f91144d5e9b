// The local copy of the store's catalogue: how a product is stored and every
// lookup the register makes in it. Only active products are ever found.
import {
  CatalogValueError,
  catalogProductProblems,
  storableImageUrl,
  type CatalogBarcode,
  type CatalogProduct,
  type ProductBase,
  type ProductInfo,
} from "../records/catalogProduct";
import { searchKey } from "../records/storedForms";
import { lookupRows, type LocalDb, type Statement } from "./localDb";

/** The catalogue columns of table `product`, in the order of `productRowValues`. */
export const PRODUCT_COLUMNS = [
  "id",
  "name",
  "name_search",
  "internal_code",
  "price_cents",
  "unit",
  "category_id",
  "ncm",
  "cest",
  "tax_profile_id",
  "active",
  "updated_at",
  "serial_control",
  "parent_id",
  "variant_label",
  "net_content",
  "net_content_unit",
  "image_url",
  "blocked",
] as const;

const UPSERT_PRODUCT_SQL =
  `INSERT INTO product (${PRODUCT_COLUMNS.join(", ")}) VALUES (${PRODUCT_COLUMNS.map(() => "?").join(", ")}) ` +
  `ON CONFLICT(id) DO UPDATE SET ${PRODUCT_COLUMNS.filter((c) => c !== "id")
    .map((c) => `${c} = excluded.${c}`)
    .join(", ")}`;

/** The product's values for `PRODUCT_COLUMNS`. */
export function productRowValues(product: CatalogProduct): (string | number | null)[] {
  return [
    product.id,
    product.name,
    searchKey(product.name),
    product.internalCode ?? null,
    product.priceCents,
    product.unit,
    product.categoryId ?? null,
    product.ncm ?? null,
    product.cest ?? null,
    product.taxProfileId ?? null,
    product.active ? 1 : 0,
    product.updatedAt,
    product.serialControl ? 1 : 0,
    product.parentId ?? null,
    product.variantLabel ?? null,
    product.netContent ?? null,
    product.netContentUnit ?? null,
    storableImageUrl(product.imageUrl),
    // A product stored from a record that matched its schema can be sold again.
    null,
  ];
}

/**
 * Stores one catalogue product and replaces its barcodes; `pending_upload` is
 * left as it was. A product with `catalogProductProblems` is refused with a
 * `CatalogValueError` before any statement is made.
 */
export function productUpsertStatements(product: CatalogProduct): Statement[] {
  const problems = catalogProductProblems(product);
  if (problems.length > 0) throw new CatalogValueError(String(product.id), problems);
  return [
    { sql: UPSERT_PRODUCT_SQL, params: productRowValues(product) },
    { sql: "DELETE FROM product_barcode WHERE product_id = ?", params: [product.id] },
    ...(product.barcodes ?? []).map((b) => ({
      sql: "INSERT OR REPLACE INTO product_barcode (code, product_id, quantity) VALUES (?, ?, ?)",
      params: [b.code, product.id, b.quantity ?? 1],
    })),
  ];
}

/**
 * Marks a product whose update from the cloud could not be applied: it keeps its
 * row, but is not sold at the values of an update it did not receive.
 */
export function productBlockStatement(productId: string, why: string): Statement {
  return { sql: "UPDATE product SET blocked = ? WHERE id = ?", params: [why, productId] };
}

/** Products that cannot be sold until the cloud sends an update that can be applied. */
export async function countBlockedProducts(db: LocalDb): Promise<number> {
  const [row] = await db.select<{ n: number }>("SELECT COUNT(*) AS n FROM product WHERE blocked IS NOT NULL");
  return Number(row?.n ?? 0);
}

/** The product itself, as a lookup of the product table `p` reads it (see `toProductBase`). */
export const PRODUCT_BASE_COLUMNS =
  "p.id, p.name, p.internal_code AS internalCode, p.price_cents AS priceCents, p.unit, " +
  "p.category_id AS categoryId, p.serial_control AS serialControl, p.blocked";

export const PRODUCT_INFO_COLUMNS =
  PRODUCT_BASE_COLUMNS +
  ", p.variant_label AS variantLabel, p.image_url AS imageUrl, " +
  "EXISTS (SELECT 1 FROM product v WHERE v.parent_id = p.id AND v.active = 1) AS hasVariants";

// Catalogue lookups read beside the database's queue (`lookupRows`): a scan at the
// counter does not wait behind a catalogue page being written.
async function selectProducts(db: LocalDb, sql: string, params: (string | number | null)[]): Promise<ProductInfo[]> {
  const rows = await lookupRows<Record<string, unknown>>(db, sql, params);
  return rows.map(toProductInfo);
}

/** The fields of a row read with `PRODUCT_BASE_COLUMNS`. */
export function toProductBase(row: Record<string, unknown>): ProductBase {
  return {
    id: row.id as string,
    name: row.name as string,
    internalCode: (row.internalCode as string | null) ?? null,
    priceCents: Number(row.priceCents),
    unit: row.unit as string,
    categoryId: (row.categoryId as string | null) ?? null,
    serialControl: Number(row.serialControl),
    blocked: (row.blocked as string | null) ?? null,
  };
}

function toProductInfo(row: Record<string, unknown>): ProductInfo {
  return {
    ...toProductBase(row),
    variantLabel: (row.variantLabel as string | null) ?? null,
    imageUrl: (row.imageUrl as string | null) ?? null,
    hasVariants: Number(row.hasVariants),
    packQuantity: Number(row.packQuantity ?? 1),
  };
}

/** By barcode (with the units it stands for), else by internal code; the code as given. */
export async function findProductByCode(db: LocalDb, code: string): Promise<ProductInfo | null> {
  // One query, so a code that is not a barcode costs the counter one round trip too.
  const [found] = await selectProducts(
    db,
    `SELECT * FROM (SELECT ${PRODUCT_INFO_COLUMNS}, b.quantity AS packQuantity, 0 AS byInternalCode FROM product_barcode b ` +
      "JOIN product p ON p.id = b.product_id WHERE b.code = ? AND p.active = 1 LIMIT 1) " +
      `UNION ALL SELECT * FROM (SELECT ${PRODUCT_INFO_COLUMNS}, 1 AS packQuantity, 1 AS byInternalCode FROM product p ` +
      "WHERE p.internal_code = ? AND p.active = 1 LIMIT 1) ORDER BY byInternalCode LIMIT 1",
    [code, code],
  );
  return found ?? null;
}

/** One active product whose internal code is any of the candidates. */
export async function findProductByInternalCodes(db: LocalDb, codes: readonly string[]): Promise<ProductInfo | null> {
  if (codes.length === 0) return null;
  const [found] = await selectProducts(
    db,
    `SELECT ${PRODUCT_INFO_COLUMNS}, 1 AS packQuantity FROM product p ` +
      `WHERE p.internal_code IN (${codes.map(() => "?").join(", ")}) AND p.active = 1 LIMIT 1`,
    [...codes],
  );
  return found ?? null;
}

/** The active products among the ids, in the order given; repeats answered again, the rest skipped. */
export async function productsByIds(db: LocalDb, ids: readonly string[]): Promise<ProductInfo[]> {
  const unique = [...new Set(ids)];
  if (unique.length === 0) return [];
  const found = await selectProducts(
    db,
    `SELECT ${PRODUCT_INFO_COLUMNS}, 1 AS packQuantity FROM product p ` + `WHERE p.id IN (${unique.map(() => "?").join(", ")}) AND p.active = 1`,
    unique,
  );
  const byId = new Map(found.map((p) => [p.id, p]));
  return ids.flatMap((id) => {
    const product = byId.get(id);
    return product ? [{ ...product }] : [];
  });
}

/** A LIKE fragment the name index can serve: three characters in a row that are not wildcards. */
const INDEXED_FRAGMENT = /[^%_]{3}/u;

/** Above every text that begins with the key (text compares as UTF-8 bytes). */
const AFTER_EVERY_CHARACTER = "\u{10FFFF}";

/**
 * Names containing the text's search key, those beginning with it first, each group
 * by search form. The names beginning with the key come from a range of the index on
 * `name_search`, read in its order, twenty at most; only when they are fewer does the
 * search look further, for the names containing the key elsewhere, and it reads only
 * as many of them as are still free, in the order an index yields them:
 * - a key with three characters in a row through the trigram index of the names
 *   (`product_name_index`), by rowid, that is in the order the products were first
 *   stored; when more names hold the key than places are left, the first stored are
 *   kept, and shown by search form like the rest;
 * - a shorter key along the index on `name_search`, in its order.
 * The same LIKE decides on the product's own name, so whenever every name holding the
 * key fits, the answer is the scan's. A key holding a LIKE wildcard ("%", "_") is
 * matched as a pattern, both groups in one query.
 */
export async function searchProductsByName(db: LocalDb, text: string, limit = 20): Promise<ProductInfo[]> {
  const key = searchKey(text);
  if (key === "") return [];
  const contains = `%${key}%`;
  const indexed = INDEXED_FRAGMENT.test(key);
  const inNameIndex = indexed ? "AND p.rowid IN (SELECT rowid FROM product_name_index WHERE name_search LIKE ?) " : "";
  const columns = `${PRODUCT_INFO_COLUMNS}, 1 AS packQuantity`;
  if (/[%_]/u.test(key)) {
    return selectProducts(
      db,
      `SELECT ${columns} FROM product p WHERE p.active = 1 AND p.name_search LIKE ? ${inNameIndex}` +
        "ORDER BY CASE WHEN p.name_search LIKE ? THEN 0 ELSE 1 END, p.name_search LIMIT ?",
      [contains, ...(indexed ? [contains] : []), `${key}%`, limit],
    );
  }
  // The second part runs only when the first gave fewer than `limit` rows and stops
  // at `limit` (nothing sorts the names it passes over); the product's own columns
  // are read for the rows kept, which are then put in order.
  const elsewhere = indexed
    ? "SELECT p.rowid, 1, p.name_search FROM product_name_index i CROSS JOIN product p ON p.rowid = i.rowid " +
      "WHERE i.name_search LIKE ? AND p.active = 1 AND p.name_search LIKE ? AND p.name_search NOT LIKE ? ORDER BY i.rowid"
    : "SELECT p.rowid, 1, p.name_search FROM product p WHERE p.active = 1 AND p.name_search LIKE ? AND p.name_search NOT LIKE ? ORDER BY p.name_search";
  return selectProducts(
    db,
    `SELECT ${columns} FROM (` +
      "SELECT * FROM (SELECT p.rowid AS rid, 0 AS part, p.name_search AS name FROM product p " +
      "WHERE p.name_search >= ? AND p.name_search < ? AND p.active = 1 ORDER BY p.name_search LIMIT ?) " +
      `UNION ALL SELECT * FROM (${elsewhere}) ` +
      "LIMIT ?) f JOIN product p ON p.rowid = f.rid ORDER BY f.part, f.name",
    [key, key + AFTER_EVERY_CHARACTER, limit, ...(indexed ? [contains] : []), contains, `${key}%`, limit],
  );
}

/** The active variants of a product, by label. */
export async function listVariants(db: LocalDb, productId: string): Promise<ProductInfo[]> {
  return selectProducts(
    db,
    `SELECT ${PRODUCT_INFO_COLUMNS}, 1 AS packQuantity FROM product p ` + "WHERE p.parent_id = ? AND p.active = 1 ORDER BY p.variant_label",
    [productId],
  );
}

export async function countActiveProducts(db: LocalDb): Promise<number> {
  const [row] = await db.select<{ n: number }>("SELECT COUNT(*) AS n FROM product WHERE active = 1");
  return row ? Number(row.n) : 0;
}

/** The product's net content and its unit, each null when missing (or the product unknown). */
export async function productNetContent(db: LocalDb, productId: string): Promise<{ netContent: number | null; netContentUnit: string | null }> {
  const [content] = await db.select<{ netContent: number | null; netContentUnit: string | null }>(
    "SELECT net_content AS netContent, net_content_unit AS netContentUnit FROM product WHERE id = ?",
    [productId],
  );
  return { netContent: content?.netContent ?? null, netContentUnit: content?.netContentUnit ?? null };
}

/** The product's barcodes, by code. */
export function productBarcodes(db: LocalDb, productId: string): Promise<CatalogBarcode[]> {
  return db.select<CatalogBarcode>("SELECT code, quantity FROM product_barcode WHERE product_id = ? ORDER BY code", [productId]);
}

/** Marks a product registered at this register, for the cloud to learn of it. */
export function productPendingUploadStatement(productId: string): Statement {
  return { sql: "UPDATE product SET pending_upload = 1 WHERE id = ?", params: [productId] };
}
