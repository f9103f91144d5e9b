// Page-side steps of the end-to-end checks: each runs the web application's own
// code inside the real host's page and answers what it observed, for Node to assert.
import { kvGet, kvKeys, kvPut, kvPutStatement } from "../../web/data/kv";
import { runMigrations } from "../../web/data/migrations";
import { openLocalDb } from "../../web/data/openLocalDb";
import { sendToPrinter } from "../../web/devices/printing";
import type { Sale } from "../../web/records/sale";
import { issueContingencyNfce } from "../../web/fiscal/nfceContingency";
import { startSerialScanner } from "../../web/devices/serialScanner";
import { invokeService } from "../../web/shell/invoke";
import { desktopLocalDb } from "../../web/data/hostSql";
import { pairTerminal } from "../../web/sync/pairing";
import { getCatalogPage } from "../../web/sync/syncApi";
import { runContractCase } from "./contractCases";
import { sampleReceiptJob } from "./sampleReceipt";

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
async function openRegisterDatabase(mark: string | null): Promise<{ sameInstance: boolean; versions: unknown[]; mark: string | null; sales: unknown[] }> {
  // Two callers at once (as the screens do at start) share one opening.
  const [db, other] = await Promise.all([openLocalDb(), openLocalDb()]);
  if (mark !== null) {
    await kvPut(db, "e2e_mark", mark);
    await db.execute("INSERT INTO sale_record VALUES (?, 'finalizada', '{}', ?)", [mark, 1767614820000]);
  }
  return {
    sameInstance: db === other,
    versions: await db.select("SELECT version FROM schema_version"),
    mark: await kvGet(db, "e2e_mark"),
    sales: await db.select("SELECT id, status, typeof(created_at) AS t FROM sale_record"),
  };
}

// --- the LocalDb contract, case by case, each on a database file of its own

let contractFiles = 0;

function contractCase(name: string): Promise<unknown> {
  contractFiles += 1;
  return runContractCase(name, () => desktopLocalDb(invokeService, `sqlite:e2e-contract-${Date.now()}-${contractFiles}.db`));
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

async function sqlTimings(selects: number, statements: number, batches: number): Promise<{ selects: number; rawSelects: number; batches: number[] }> {
  const db = await desktopLocalDb(invokeService, `sqlite:e2e-bench-${Date.now()}.db`);
  await db.execute("CREATE TABLE bench (id INTEGER PRIMARY KEY, name TEXT, cents INTEGER)");
  await db.execute("INSERT INTO bench (name, cents) VALUES ('x', 1)");
  const handle = await invokeService<string>("sql", "load", { url: "sqlite:varu-pdv.db" });
  const time = async (work: () => Promise<unknown>) => {
    const begin = performance.now();
    await work();
    return performance.now() - begin;
  };
  // The page's clock is coarse (1 ms): selects are timed as a run of sequential calls.
  const timings = { selects: 0, rawSelects: 0, batches: [] as number[] };
  timings.selects = await time(async () => {
    for (let i = 0; i < selects; i++) await db.select("SELECT id, name, cents FROM bench WHERE id = ?", [1]);
  });
  timings.rawSelects = await time(async () => {
    for (let i = 0; i < selects; i++) await invokeService("sql", "select", { db: handle, query: "SELECT 1 AS one", values: [] });
  });
  for (let round = 0; round < batches; round++) {
    const batch = Array.from({ length: statements }, (_, i) => ({
      sql: "INSERT INTO bench (name, cents) VALUES (?, ?)",
      params: [`produto ${round}-${i}`, i * 10],
    }));
    timings.batches.push(await time(() => db.batch(batch)));
  }
  const [{ n }] = await db.select<{ n: number }>("SELECT count(*) AS n FROM bench");
  if (n !== statements * batches + 1) throw new Error(`the batches left ${n} rows`);
  return timings;
}

// --- NFC-e in contingency

/** Stores the kit (numbering at 57) and the products, then issues the sale's NFC-e twice at once. */
async function issueContingencyTwice(
  kitJson: string,
  products: { id: string; ncm: string | null; cest: string | null; internalCode: string | null }[],
  sale: Sale,
  now: number,
): Promise<{ numbers: (number | null)[]; next: string | null; xml: string[] }> {
  const db = await desktopLocalDb(invokeService, `sqlite:e2e-nfce-${Date.now()}.db`);
  await runMigrations(db);
  await db.batch([
    kvPutStatement(kvKeys.contingencyKit, kitJson),
    kvPutStatement(kvKeys.contingencyNext, JSON.stringify({ serie: 1, next: 57 })),
    ...products.map((p) => ({
      sql: "INSERT INTO product (id, name, name_search, internal_code, price_cents, unit, ncm, cest, active, updated_at) VALUES (?, ?, ?, ?, 0, 'UN', ?, ?, 1, 1)",
      params: [p.id, p.id, p.id, p.internalCode, p.ncm, p.cest],
    })),
  ]);
  const issued = await Promise.all([issueContingencyNfce(db, sale, now), issueContingencyNfce(db, sale, now)]);
  const events = await db.select<{ payload: string }>("SELECT payload FROM outbox WHERE type = 'nfce.contingencia' ORDER BY id");
  return {
    numbers: issued.map((nfce) => nfce?.numero ?? null),
    next: await kvGet(db, kvKeys.contingencyNext),
    xml: events.map((event) => (JSON.parse(event.payload) as { xml: string }).xml),
  };
}

export const pageChecks = {
  printSampleReceipt,
  startScanner,
  scannerSeen,
  stopScanner,
  openRegisterDatabase,
  contractCase,
  pairAndFetchCatalog,
  sqlTimings,
  issueContingencyTwice,
};
