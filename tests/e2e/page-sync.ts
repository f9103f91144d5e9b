// Page-side steps of the synchronisation benchmark and crash test, run in the real
// host's page through its own bridge and fetch.
import { kvGet, kvKeys } from "../../web/data/kv";
import { createLocalDb, lookupRows, type LocalDb, type SqlConnection } from "../../web/data/localDb";
import type { JsonPieces } from "../../web/shell/textPieces";
import { runMigrations } from "../../web/data/migrations";
import { openLocalDb } from "../../web/data/openLocalDb";
import { outboxStatement } from "../../web/data/outbox";
import { findProductByCode, searchProductsByName } from "../../web/data/productStore";
import { searchKey } from "../../web/records/storedForms";
import { invokeService } from "../../web/shell/invoke";
import { sqlServiceConnection } from "../../web/data/hostSql";
import { runSyncCycle, type SyncCycleResult } from "../../web/sync/cycle";
import { pairTerminal } from "../../web/sync/pairing";
import { pullCatalog } from "../../web/sync/pull";

const pageFetch = globalThis.fetch.bind(globalThis);

/** Every batch the connection ran: its statement count and how long it held the database (ms). */
function timedConnection(inner: SqlConnection, batches: { statements: number; ms: number }[]): SqlConnection {
  return {
    execute: (sql, params) => inner.execute(sql, params),
    select: (sql, params) => inner.select(sql, params),
    ...(inner.lookup ? { lookup: inner.lookup } : {}),
    batch: (statements) => timed(statements.length, () => inner.batch(statements)),
    // A catalogue page's statements arrive as JSON text; their count is not worth parsing it for.
    ...(inner.batchJson ? { batchJson: (json: JsonPieces) => timed(-1, () => inner.batchJson!(json)) } : {}),
  };
  async function timed(statements: number, run: () => Promise<void>) {
    const start = performance.now();
    try {
      await run();
    } finally {
      batches.push({ statements, ms: performance.now() - start });
    }
  }
}

/** A fresh database of the benchmark, paired with the cloud: its key and the device's token. */
async function syncBenchPair(serverUrl: string, code: string) {
  const key = await invokeService<string>("sql", "load", { url: `sqlite:e2e-syncbench-${Date.now()}.db` });
  const db = createLocalDb(sqlServiceConnection(key));
  await runMigrations(db);
  await pairTerminal({ db, fetch: pageFetch, serverUrl, code });
  return { key, deviceToken: await kvGet(db, kvKeys.deviceToken) };
}

/** Looks each code up as the sale screen does, one every `everyMs`; answers each lookup's time. */
async function timedLookups(db: LocalDb, codes: string[], everyMs: number, until: () => boolean): Promise<number[]> {
  const lookups: number[] = [];
  const inFlight: Promise<unknown>[] = [];
  let next = 0;
  await new Promise<void>((done) => {
    const timer = setInterval(() => {
      if (until()) {
        clearInterval(timer);
        done();
        return;
      }
      const start = performance.now();
      const code = codes[next++ % codes.length];
      inFlight.push(findProductByCode(db, code).then(() => lookups.push(performance.now() - start)));
    }, everyMs);
  });
  await Promise.all(inFlight);
  return lookups;
}

/**
 * Pulls the whole catalogue into the paired database `key`, while a barcode lookup is
 * issued every 100 ms; then the same lookups at rest, as many, through the same
 * bridge. Answers the timings and what was stored.
 */
async function syncBench(key: string, lookupCodes: string[]) {
  const batches: { statements: number; ms: number }[] = [];
  const db: LocalDb = createLocalDb(timedConnection(sqlServiceConnection(key), batches));
  let pulling = true;
  const during = timedLookups(db, lookupCodes, 100, () => !pulling);
  // Where a lookup's time goes: the page's own event loop (a task's wait for its turn)
  // and the bridge's round trip for the least a lookup can be.
  const loopLag: number[] = [];
  const trivial: number[] = [];
  const probes = (async () => {
    while (pulling) {
      let start = performance.now();
      await new Promise((resolve) => setTimeout(resolve, 0));
      loopLag.push(performance.now() - start);
      start = performance.now();
      await db.lookup!("SELECT 1");
      trivial.push(performance.now() - start);
      await new Promise((resolve) => setTimeout(resolve, 47));
    }
  })();
  // The cloud's share: from the request until the whole body has arrived, read from the
  // page's resource timings so that timing it adds no work to the page's thread.
  performance.clearResourceTimings();
  performance.setResourceTimingBufferSize(10000);
  const start = performance.now();
  const result = await pullCatalog({ db, fetch: pageFetch }).finally(() => (pulling = false));
  const totalMs = performance.now() - start;
  const fetches = (performance.getEntriesByType("resource") as PerformanceResourceTiming[])
    .filter((entry) => entry.name.includes("/catalog"))
    .map((entry) => entry.responseEnd - entry.startTime);
  const lookups = await during;
  await probes;
  let count = 0;
  const atRest = await timedLookups(db, lookupCodes, 20, () => count++ >= lookups.length);

  const misses: string[] = [];
  for (const code of lookupCodes) if (!(await findProductByCode(db, code))) misses.push(code);
  const stored = await db.select<{ code: string; product_id: string }>("SELECT code, product_id FROM product_barcode ORDER BY code");
  return {
    totalMs,
    result,
    batches,
    fetches,
    lookups,
    loopLag,
    trivial,
    atRest,
    misses,
    barcodes: [stored.map((r) => r.code), stored.map((r) => r.product_id)],
  };
}

/** Pulls the whole catalogue into the paired database `key`; answers the products stored. */
async function searchBenchFill(key: string): Promise<number> {
  return (await pullCatalog({ db: createLocalDb(sqlServiceConnection(key)), fetch: pageFetch })).products;
}

/**
 * Times each name search, `rounds` times over the fragments, as the search screen runs
 * it, and beside each the index range `rangeSql` of the fragment's search key sent the
 * same way.
 */
async function searchBench(
  key: string,
  fragments: string[],
  rounds: number,
  rangeSql: string,
): Promise<{ search: Record<string, number[]>; range: Record<string, number[]> }> {
  const db = createLocalDb(sqlServiceConnection(key));
  const search: Record<string, number[]> = {};
  const range: Record<string, number[]> = {};
  for (let round = 0; round < rounds; round++) {
    for (const fragment of fragments) {
      let start = performance.now();
      await searchProductsByName(db, fragment);
      (search[fragment] ??= []).push(performance.now() - start);
      const searched = searchKey(fragment);
      start = performance.now();
      await lookupRows(db, rangeSql, [searched, `${searched}\u{10FFFF}`]);
      (range[fragment] ??= []).push(performance.now() - start);
    }
  }
  return { search, range };
}

// --- crash consistency: the register's own database, across kills of the host

async function crashPair(serverUrl: string, code: string): Promise<string | null> {
  const db = await openLocalDb();
  await pairTerminal({ db, fetch: pageFetch, serverUrl, code });
  return kvGet(db, kvKeys.terminalId);
}

/** Appends `count` events of run `run` in one batch. */
async function crashWrite(run: number, count: number): Promise<number> {
  const db = await openLocalDb();
  const at = Date.now();
  await db.batch(Array.from({ length: count }, (_, k) => outboxStatement("audit.event", { run, k, pad: "x".repeat(200) }, at)));
  return count;
}

/** Starts one cycle without waiting for it: the host is killed somewhere inside it. */
async function crashStartSync(): Promise<string> {
  const db = await openLocalDb();
  void runSyncCycle({ db, fetch: pageFetch }).catch(() => undefined);
  return "started";
}

/** Runs cycles until one succeeds with nothing pending, then answers the outbox and the catalogue. */
async function crashFinish() {
  const db = await openLocalDb();
  const results: SyncCycleResult[] = [];
  for (let i = 0; i < 5; i++) {
    const result = await runSyncCycle({ db, fetch: pageFetch });
    results.push(result);
    if (result.ok && result.pending === 0) break;
  }
  const outbox = await db.select<{ id: string; sent: number }>("SELECT id, sent_at IS NOT NULL AS sent FROM outbox ORDER BY id");
  const products = await db.select<{ id: string; price: number; active: number; codes: string | null }>(
    "SELECT p.id, p.price_cents AS price, p.active, " +
      "(SELECT group_concat(code, ',') FROM (SELECT code FROM product_barcode b WHERE b.product_id = p.id ORDER BY code)) AS codes " +
      "FROM product p ORDER BY p.id",
  );
  return { results: results.map((r) => ({ ok: r.ok, pending: r.pending })), outbox, products };
}

export const syncChecks = { syncBenchPair, syncBench, searchBenchFill, searchBench, crashPair, crashWrite, crashStartSync, crashFinish };
