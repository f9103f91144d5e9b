// The catalogue pull: pages fetched from the stored cursor, each applied with its
// cursor in one transaction, until the cloud says no page follows. The next pages
// are fetched and built while the current one is written.
import { catalogPageStatementsInSlices, type CatalogPage, type CatalogPageStatements } from "../data/catalogPage";
import { kvGet, kvKeys } from "../data/kv";
import { requirePairing, type CloudContext, type Pairing } from "./apiFetch";
import { getCatalogPageAs } from "./syncApi";

export interface PullResult {
  /** Products applied over all pages. */
  products: number;
  /** Pages applied. */
  pages: number;
  /** Malformed products left out over all pages. */
  skipped: number;
}

/**
 * Pages the pull applies in one cycle at most: far beyond a full catalogue at any
 * sensible page size. A cloud that goes on past it is cut off; the pages applied
 * stay, with their cursor, and the next cycle goes on from there.
 */
export const MAX_PAGES_PER_PULL = 1000;

/**
 * A page that cannot be applied (the required lists are missing), or a pull that
 * would never end: a cursor already seen in this pull, or more pages than
 * `MAX_PAGES_PER_PULL`.
 */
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

/** A page as it arrived, checked, with the instants around its request. */
interface FetchedPage {
  page: CatalogPage;
  requestedAt: number;
  receivedAt: number;
}

/**
 * Fetches the page after `cursor` and checks its required lists. `requestedAt` is
 * taken before the request (the stock list's instant), `receivedAt` after the
 * answer arrived (`last_sync_at`).
 */
async function fetchPage(context: CloudContext, pairing: Pairing, cursor: string, now: () => number): Promise<FetchedPage> {
  const requestedAt = now();
  const page = await getCatalogPageAs<CatalogPage>(context.fetch, pairing, cursor, context.limits);
  const receivedAt = now();
  for (const key of ["products", "categories"] as const) {
    if (!Array.isArray(page?.[key])) throw new CatalogPageError(`página do catálogo sem a lista ${key}`);
  }
  return { page, requestedAt, receivedAt };
}

/** Builds the statements that apply a fetched page. */
async function buildPage({ page, requestedAt, receivedAt }: FetchedPage): Promise<PreparedPage> {
  return { page, applied: await catalogPageStatementsInSlices(page, { requestedAt, receivedAt }, yieldToPage) };
}

/** Pages fetched and built ahead of the page being written. */
const PAGES_AHEAD = 2;

interface Slot {
  promise: Promise<PreparedPage>;
  resolve(prepared: PreparedPage): void;
  reject(error: unknown): void;
}

function newSlot(): Slot {
  let resolve!: (prepared: PreparedPage) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<PreparedPage>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  // A failure is reported when its page's turn comes, or not at all once the pull has failed.
  promise.catch(() => undefined);
  return { promise, resolve, reject };
}

/**
 * Pulls the catalogue from the stored cursor (the empty text: everything). A page
 * that cannot be fetched or applied fails the pull; the pages applied before it
 * stay, and its cursor is not stored, so the next pull asks for it again.
 *
 * Pages are applied strictly one after the other, each with its cursor in one
 * batch. Fetching runs ahead: as soon as a page's body has arrived, the page its
 * cursor names is requested, before the page's statements are built, up to
 * `PAGES_AHEAD` pages beyond the one being written. When the pull fails, pages fetched ahead are dropped, whatever became
 * of them, and no further page is requested.
 */
export async function pullCatalog(context: CloudContext & { now?: () => number }): Promise<PullResult> {
  const { db } = context;
  const now = context.now ?? Date.now;
  // Read once: each page's request goes out without waiting in the database's queue.
  const pairing = await requirePairing(db);
  const cursor = (await kvGet(db, kvKeys.catalogCursor)) ?? "";
  const result: PullResult = { products: 0, pages: 0, skipped: 0 };

  const slots: Slot[] = [];
  const slot = (index: number) => (slots[index] ??= newSlot());
  let stopped = false;
  // Cursors asked for (ahead of the pages written) and cursors of the pages written.
  const requested = new Set([cursor]);
  const seen = new Set([cursor]);
  // The request of a page that would run too far ahead, made once a page is written.
  const held: { start: (() => void) | null } = { start: null };
  const start = (index: number, from: string) => {
    fetchPage(context, pairing, from, now).then(
      (fetched) => {
        const { page } = fetched;
        if (!stopped && page.hasMore === true && !requested.has(page.cursor) && index + 1 < MAX_PAGES_PER_PULL) {
          requested.add(page.cursor);
          const follow = () => start(index + 1, page.cursor);
          if (index + 1 - result.pages <= PAGES_AHEAD) follow();
          else held.start = follow;
        }
        buildPage(fetched).then(
          (prepared) => slot(index).resolve(prepared),
          (error: unknown) => slot(index).reject(error),
        );
      },
      (error: unknown) => slot(index).reject(error),
    );
  };

  start(0, cursor);
  try {
    for (let index = 0; ; index++) {
      const { page, applied } = await slot(index).promise;
      await db.batch(applied.statements);
      result.products += applied.products;
      result.skipped += applied.skipped;
      result.pages += 1;
      const resume = held.start;
      held.start = null;
      resume?.();
      if (page.hasMore !== true) return result;
      if (seen.has(page.cursor)) throw new CatalogPageError(`o servidor devolveu um cursor já usado nesta sincronização (${page.cursor})`);
      if (result.pages >= MAX_PAGES_PER_PULL) {
        throw new CatalogPageError(`mais de ${MAX_PAGES_PER_PULL} páginas seguidas; o restante vem na próxima sincronização`);
      }
      seen.add(page.cursor);
    }
  } finally {
    stopped = true;
  }
}
