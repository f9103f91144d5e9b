// Page-side steps of the end-to-end checks: each runs the web application's own
// code inside the real host's page and answers what it observed, for Node to assert.
import { kvGet, kvKeys, kvPut } from "../../web/data/kv";
import type { LocalDb, Statement } from "../../web/data/localDb";
import { runMigrations } from "../../web/data/migrations";
import { openLocalDb } from "../../web/data/openLocalDb";
import { sendToPrinter } from "../../web/devices/printing";
import { startSerialScanner } from "../../web/devices/serialScanner";
import { invokeService } from "../../web/shell/invoke";
import { desktopLocalDb } from "../../web/shell/sql";
import { pairTerminal } from "../../web/sync/pairing";
import { getCatalogPage } from "../../web/sync/syncApi";
import { sampleReceiptJob } from "./sampleReceipt";

/** How a promise settled, with a rejection reason kept as it came (type included). */
type Outcome = { ok: true; value: unknown } | { ok: false; type: string; reason: unknown };

async function settle(work: Promise<unknown>): Promise<Outcome> {
  try {
    return { ok: true, value: (await work) ?? null };
  } catch (reason) {
    return { ok: false, type: typeof reason, reason: reason instanceof Error ? reason.message : reason };
  }
}

// --- printing

/** Builds the sample receipt and sends it to a network printer on the loopback port. */
async function printSampleReceipt(port: number): Promise<{ length: number; timeZone: string }> {
  const job = sampleReceiptJob();
  await sendToPrinter({ tipo: "rede", host: "127.0.0.1", porta: port }, job);
  return { length: job.length, timeZone: Intl.DateTimeFormat().resolvedOptions().timeZone };
}

// --- serial reader

const scanner = { codes: [] as string[], errors: [] as string[], stop: (): void => undefined };

async function startScanner(port: string): Promise<void> {
  scanner.codes = [];
  scanner.errors = [];
  scanner.stop = await startSerialScanner(
    { enabled: true, port, baudRate: 9600 },
    (code) => scanner.codes.push(code),
    (text) => scanner.errors.push(text),
  );
}

async function scannerSeen(): Promise<{ codes: string[]; errors: string[] }> {
  return { codes: [...scanner.codes], errors: [...scanner.errors] };
}

async function stopScanner(): Promise<void> {
  scanner.stop();
}

// --- the register's database

/** Opens the register's database as the application does, leaves a mark in it, answers what it holds. */
async function openRegisterDatabase(mark: string | null): Promise<{ versions: unknown[]; mark: string | null; sales: unknown[] }> {
  const db = await openLocalDb();
  if (mark !== null) {
    await kvPut(db, "e2e_mark", mark);
    await db.execute("INSERT INTO sale_record VALUES (?, 'finalizada', '{}', ?)", [mark, 1767614820000]);
  }
  return {
    versions: await db.select("SELECT version FROM schema_version"),
    mark: await kvGet(db, "e2e_mark"),
    sales: await db.select("SELECT id, status, typeof(created_at) AS t FROM sale_record"),
  };
}

// --- the LocalDb contract, case by case, each on a database file of its own

let contractFiles = 0;

async function contractDb(): Promise<LocalDb> {
  contractFiles += 1;
  const db = await desktopLocalDb(invokeService, `sqlite:e2e-contract-${Date.now()}-${contractFiles}.db`);
  await runMigrations(db);
  return db;
}

const BOOK_ROWS: Statement[] = [
  { sql: "INSERT INTO sale_record VALUES ('s1', 'finalizada', '{}', 1)" },
  { sql: "INSERT INTO cash_session VALUES ('c1', 'op', 1, 1000)" },
  { sql: "INSERT INTO cash_movement VALUES ('m1', 'c1', 'sangria', 500, NULL, 'op', 2)" },
  { sql: "INSERT INTO cash_report VALUES ('r1', 'c1', 'X', '{}', 3)" },
];
const BOOKS = ["sale_record", "cash_session", "cash_movement", "cash_report"];

const contractCases: Record<string, () => Promise<unknown>> = {
  async "new database"() {
    const db = await contractDb();
    return db.select("SELECT version FROM schema_version");
  },
  async "batch breaking a constraint"() {
    const db = await contractDb();
    const batch = await settle(
      db.batch([
        { sql: "INSERT INTO kv (key, value) VALUES (?, ?)", params: ["a", "1"] },
        { sql: "INSERT INTO kv (key, value) VALUES (?, ?)", params: ["b", "2"] },
        { sql: "INSERT INTO kv (key, value) VALUES (?, ?)", params: ["a", "3"] },
      ]),
    );
    return { batch, left: await db.select("SELECT key FROM kv") };
  },
  async "failing rollback"() {
    const db = await contractDb();
    const batch = await settle(db.batch([{ sql: "ROLLBACK" }, { sql: "INSERT INTO missing VALUES (1)" }]));
    await db.batch([{ sql: "INSERT INTO kv (key, value) VALUES ('ok', '1')" }]);
    return { batch, after: await kvGet(db, "ok") };
  },
  async "select during a batch"() {
    const db = await contractDb();
    const finished: string[] = [];
    const rows = Array.from({ length: 50 }, (_, i) => ({ sql: "INSERT INTO kv (key, value) VALUES (?, ?)", params: [`k${i}`, String(i)] }));
    const batch = db.batch(rows).then(() => finished.push("batch"));
    const counted = db.select("SELECT count(*) AS n FROM kv").then((r) => (finished.push("select"), r));
    const [, count] = await Promise.all([batch, counted]);
    return { finished, count };
  },
  async "failed calls do not jam the queue"() {
    const db = await contractDb();
    return Promise.all([
      settle(db.execute("INSERT INTO nowhere VALUES (1)")),
      settle(db.select("SELEC 1")),
      settle(db.batch([{ sql: "INSERT INTO kv (key, value) VALUES (NULL, NULL)" }])),
      settle(db.batch([{ sql: "INSERT INTO kv (key, value) VALUES ('after', 'x')" }])),
      settle(db.select("SELECT value FROM kv WHERE key = 'after'")),
    ]);
  },
  async "empty batch"() {
    const db = await contractDb();
    await db.batch([]);
    await db.batch([]);
    return db.select("SELECT count(*) AS n FROM kv");
  },
  async "missing parameter"() {
    const db = await contractDb();
    await db.execute("INSERT INTO voucher (code, balance_cents, expires_at, customer_id) VALUES (?, ?, ?, ?)", ["VALE-1", 100, 5, undefined]);
    await db.execute("INSERT INTO voucher (code, balance_cents, expires_at, customer_id) VALUES (?, ?, ?, ?)", ["VALE-2", 100, 5]);
    return {
      types: await db.select("SELECT typeof(customer_id) AS t FROM voucher ORDER BY code"),
      notNull: await settle(db.execute("INSERT INTO kv (key, value) VALUES (?, ?)", ["k", undefined])),
    };
  },
  async "value types"() {
    const db = await contractDb();
    await db.execute("CREATE TABLE probe (a, b, c, d, e)");
    await db.execute("INSERT INTO probe VALUES (?, ?, ?, ?, ?)", [5, 2 ** 40, 2.5, "ação ✓", null]);
    await db.execute("INSERT INTO kv (key, value) VALUES (?, ?)", ["m", 5]);
    return {
      probe: await db.select("SELECT a, typeof(a) AS ta, b, typeof(b) AS tb, c, typeof(c) AS tc, d, e FROM probe"),
      kv: await db.select("SELECT value, typeof(value) AS t FROM kv"),
    };
  },
  async "immutable books"() {
    const db = await contractDb();
    await db.batch(BOOK_ROWS);
    const refusals: Record<string, Outcome[]> = {};
    for (const table of BOOKS) {
      refusals[table] = [await settle(db.execute(`UPDATE ${table} SET id = id`)), await settle(db.batch([{ sql: `DELETE FROM ${table}` }]))];
    }
    const counts: unknown[] = [];
    for (const table of BOOKS) counts.push(...(await db.select(`SELECT count(*) AS n FROM ${table}`)));
    return { refusals, counts };
  },
  async "foreign keys"() {
    const db = await contractDb();
    return settle(db.execute("INSERT INTO cash_movement VALUES ('m9', 'no-session', 'sangria', 1, NULL, 'op', 1)"));
  },
};

async function runContractCase(name: string): Promise<unknown> {
  const run = contractCases[name];
  if (!run) throw new Error(`no contract case ${name}`);
  return run();
}

// --- the cloud

/** Pairs with the cloud at `serverUrl`, then fetches the first catalogue page with the device token. */
async function pairAndFetchCatalog(serverUrl: string, code: string): Promise<Record<string, unknown>> {
  const db = await desktopLocalDb(invokeService, `sqlite:e2e-cloud-${Date.now()}.db`);
  await runMigrations(db);
  const context = { db, fetch: globalThis.fetch.bind(globalThis) };
  const paired = await pairTerminal({ ...context, serverUrl, code });
  const page = await getCatalogPage<{ products?: unknown[]; hasMore?: boolean; cursor?: string }>(context, "");
  return {
    paired,
    serverUrl: await kvGet(db, kvKeys.serverUrl),
    deviceToken: await kvGet(db, kvKeys.deviceToken),
    products: page.products?.length ?? null,
    hasMore: page.hasMore ?? null,
    keys: Object.keys(page).sort(),
  };
}

// --- the SQL round trip, for the benchmark

async function sqlTimings(selects: number, statements: number): Promise<{ selects: number[]; rawSelects: number[]; batchMs: number }> {
  const db = await desktopLocalDb(invokeService, `sqlite:e2e-bench-${Date.now()}.db`);
  await db.execute("CREATE TABLE bench (id INTEGER PRIMARY KEY, name TEXT, cents INTEGER)");
  await db.execute("INSERT INTO bench (name, cents) VALUES ('x', 1)");
  const handle = await invokeService<string>("sql", "load", { url: "sqlite:varu-pdv.db" });
  const time = async (work: () => Promise<unknown>) => {
    const begin = performance.now();
    await work();
    return performance.now() - begin;
  };
  const timedSelects: number[] = [];
  const rawSelects: number[] = [];
  for (let i = 0; i < selects; i++) {
    timedSelects.push(await time(() => db.select("SELECT id, name, cents FROM bench WHERE id = ?", [1])));
    rawSelects.push(await time(() => invokeService("sql", "select", { db: handle, query: "SELECT 1 AS one", values: [] })));
  }
  const batch = Array.from({ length: statements }, (_, i) => ({
    sql: "INSERT INTO bench (name, cents) VALUES (?, ?)",
    params: [`produto ${i}`, i * 10],
  }));
  const batchMs = await time(() => db.batch(batch));
  const [{ n }] = await db.select<{ n: number }>("SELECT count(*) AS n FROM bench");
  if (n !== statements + 1) throw new Error(`the batch left ${n} rows`);
  return { selects: timedSelects, rawSelects, batchMs };
}

export const pageChecks = {
  printSampleReceipt,
  startScanner,
  scannerSeen,
  stopScanner,
  openRegisterDatabase,
  contractCaseNames: async () => Object.keys(contractCases),
  runContractCase,
  pairAndFetchCatalog,
  sqlTimings,
};
