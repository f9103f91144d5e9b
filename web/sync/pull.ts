// The catalogue pull: pages fetched from the stored cursor, each applied with its
// cursor in one transaction, until the cloud says no page follows.
import { catalogPageStatements, type CatalogPage } from "../data/catalogPage";
import { kvGet, kvKeys } from "../data/kv";
import { requirePairing, type CloudContext } from "./apiFetch";
import { getCatalogPage } from "./syncApi";

export interface PullResult {
  /** Products applied over all pages. */
  products: number;
  /** Pages applied. */
  pages: number;
  /** Malformed products left out over all pages. */
  skipped: number;
}

/** A page that cannot be applied: the required lists are missing, or it would repeat itself forever. */
export class CatalogPageError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "CatalogPageError";
  }
}

/**
 * Pulls the catalogue from the stored cursor (the empty text: everything). A page
 * that cannot be fetched or applied fails the pull; the pages applied before it
 * stay, and its cursor is not stored, so the next pull asks for it again.
 */
export async function pullCatalog(context: CloudContext & { now?: () => number }): Promise<PullResult> {
  const { db } = context;
  const now = context.now ?? Date.now;
  await requirePairing(db);
  let cursor = (await kvGet(db, kvKeys.catalogCursor)) ?? "";
  const result: PullResult = { products: 0, pages: 0, skipped: 0 };
  for (;;) {
    const requestedAt = now();
    const page = await getCatalogPage<CatalogPage>(context, cursor);
    const receivedAt = now();
    for (const key of ["products", "categories"] as const) {
      if (!Array.isArray(page?.[key])) throw new CatalogPageError(`página do catálogo sem a lista ${key}`);
    }
    const applied = catalogPageStatements(page, { requestedAt, receivedAt });
    await db.batch(applied.statements);
    result.products += applied.products;
    result.skipped += applied.skipped;
    result.pages += 1;
    if (page.hasMore !== true) return result;
    if (page.cursor === cursor) {
      throw new CatalogPageError(`a nuvem anunciou mais páginas do catálogo sem avançar o cursor (${cursor})`);
    }
    cursor = page.cursor;
  }
}
