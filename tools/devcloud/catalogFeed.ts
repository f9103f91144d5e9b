// The product change feed behind the paged catalogue: every product change gets the
// next sequence number, and a cursor is the last sequence number a register applied.
import type { CatalogProduct } from "./sampleStore";

export interface FeedPage {
  products: CatalogProduct[];
  cursor: string;
  hasMore: boolean;
}

export class CatalogFeed {
  private readonly current = new Map<string, { product: CatalogProduct; seq: number }>();
  /** Change entries in sequence order; an entry is stale once its product changed again. */
  private readonly changes: { seq: number; id: string }[] = [];
  private lastSeq = 0;

  constructor(products: CatalogProduct[]) {
    for (const p of products) this.put(p);
  }

  get size(): number {
    return this.current.size;
  }

  get(id: string): CatalogProduct | undefined {
    return this.current.get(id)?.product;
  }

  /** Adds or replaces a product; registers see it in their next pull. */
  put(product: CatalogProduct): void {
    const seq = ++this.lastSeq;
    this.current.set(product.id, { product, seq });
    this.changes.push({ seq, id: product.id });
  }

  /** Parses a cursor: the empty text is a full pull; null means the cursor is not one of ours. */
  static parseCursor(cursor: string): number | null {
    if (cursor === "") return 0;
    const match = /^s(\d{1,15})$/.exec(cursor);
    return match ? Number(match[1]) : null;
  }

  /**
   * The changes after `since`, at most `limit` products. A cursor beyond the latest
   * change (given before a restart of the cloud) starts a full pull again.
   */
  page(since: number, limit: number): FeedPage {
    if (since > this.lastSeq) since = 0;
    let index = this.firstIndexAfter(since);
    const products: CatalogProduct[] = [];
    let lastSeq = since;
    for (; index < this.changes.length && products.length < limit; index++) {
      const change = this.changes[index];
      const entry = this.current.get(change.id);
      if (!entry || entry.seq !== change.seq) continue;
      products.push(entry.product);
      lastSeq = change.seq;
    }
    let hasMore = false;
    for (; index < this.changes.length; index++) {
      const change = this.changes[index];
      if (this.current.get(change.id)?.seq === change.seq) {
        hasMore = true;
        break;
      }
    }
    return { products, cursor: "s" + lastSeq, hasMore };
  }

  private firstIndexAfter(since: number): number {
    let lo = 0;
    let hi = this.changes.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (this.changes[mid].seq <= since) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
}
