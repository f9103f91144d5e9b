// The catalogue pull: pages fetched from the stored cursor, each applied with its
// cursor in one transaction, until the cloud says no page follows. The next page is
// fetched and built while the current one is written.
import { catalogPageStatementsInSlices, type CatalogPage, type CatalogPageStatements } from "../data/catalogPage";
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

/** A page fetched and checked, with the statements that apply it. */
interface PreparedPage {
  page: CatalogPage;
  applied: CatalogPageStatements;
}

/** Lets the page's other work (keys, scanner, screens) run between slices of a page's build. */
const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Fetches the page after `cursor` and builds its statements. `requestedAt` is
 * taken before the request (the stock list's instant), `receivedAt` after the
 * answer arrived (`last_sync_at`).
 */
async function preparePage(context: CloudContext, cursor: string, now: () => number): Promise<PreparedPage> {
  const requestedAt = now();
  const page = await getCatalogPage<CatalogPage>(context, cursor);
  const receivedAt = now();
  for (const key of ["products", "categories"] as const) {
    if (!Array.isArray(page?.[key])) throw new CatalogPageError(`página do catálogo sem a lista ${key}`);
  }
  return { page, applied: await catalogPageStatementsInSlices(page, { requestedAt, receivedAt }, yieldToPage) };
}

/**
 * Pulls the catalogue from the stored cursor (the empty text: everything). A page
 * that cannot be fetched or applied fails the pull; the pages applied before it
 * stay, and its cursor is not stored, so the next pull asks for it again.
 *
 * Pages are applied strictly one after the other, each with its cursor in one
 * batch; while one page's batch runs, the next page (whose cursor the applied
 * page named) is already being fetched and built. When a page fails to apply,
 * the page fetched ahead of it is dropped, whatever became of it.
 */
export async function pullCatalog(context: CloudContext & { now?: () => number }): Promise<PullResult> {
  const { db } = context;
  const now = context.now ?? Date.now;
  await requirePairing(db);
  let cursor = (await kvGet(db, kvKeys.catalogCursor)) ?? "";
  const result: PullResult = { products: 0, pages: 0, skipped: 0 };
  let next = preparePage(context, cursor, now);
  for (;;) {
    const { page, applied } = await next;
    const more = page.hasMore === true && page.cursor !== cursor;
    if (more) {
      next = preparePage(context, page.cursor, now);
      // Its failure is reported when its turn comes, or not at all if this page fails.
      next.catch(() => undefined);
    }
    await db.batch(applied.statements);
    result.products += applied.products;
    result.skipped += applied.skipped;
    result.pages += 1;
    if (page.hasMore !== true) return result;
    if (!more) {
      throw new CatalogPageError(`a nuvem anunciou mais páginas do catálogo sem avançar o cursor (${cursor})`);
    }
    cursor = page.cursor;
  }
}
