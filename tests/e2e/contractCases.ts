// Key cases of the LocalDb contract as observations: each case opens a migrated
// database of its own, acts, and answers what it saw (rejections kept as they came),
// so the same cases run in the real host's page and in Node over better-sqlite3
// and their answers can be compared.
import { kvGet } from "../../web/data/kv";
import type { LocalDb, Statement } from "../../web/data/localDb";
import { runMigrations } from "../../web/data/migrations";

/** How a promise settled; a rejection keeps its reason's type and text. */
export type Settled = { ok: true; value: unknown } | { ok: false; type: string; reason: unknown };

async function settle(work: Promise<unknown>): Promise<Settled> {
  try {
    return { ok: true, value: (await work) ?? null };
  } catch (reason) {
    return { ok: false, type: typeof reason, reason: reason instanceof Error ? reason.message : reason };
  }
}

const BOOK_ROWS: Statement[] = [
  { sql: "INSERT INTO sale_record VALUES ('s1', 'finalizada', '{}', 1)" },
  { sql: "INSERT INTO cash_session VALUES ('c1', 'op', 1, 1000)" },
  { sql: "INSERT INTO cash_movement VALUES ('m1', 'c1', 'sangria', 500, NULL, 'op', 2)" },
  { sql: "INSERT INTO cash_report VALUES ('r1', 'c1', 'X', '{}', 3)" },
];
export const BOOKS = ["sale_record", "cash_session", "cash_movement", "cash_report"];

type Case = (db: LocalDb) => Promise<unknown>;

export const contractCases: Record<string, Case> = {
  "new database": (db) => db.select("SELECT version FROM schema_version"),

  async "batch breaking a constraint"(db) {
    const batch = await settle(
      db.batch([
        { sql: "INSERT INTO kv (key, value) VALUES (?, ?)", params: ["a", "1"] },
        { sql: "INSERT INTO kv (key, value) VALUES (?, ?)", params: ["b", "2"] },
        { sql: "INSERT INTO kv (key, value) VALUES (?, ?)", params: ["a", "3"] },
      ]),
    );
    return { batch, left: await db.select("SELECT key FROM kv") };
  },

  async "failing rollback"(db) {
    // The batch's own ROLLBACK ends the transaction, so the final ROLLBACK fails.
    const batch = await settle(db.batch([{ sql: "ROLLBACK" }, { sql: "INSERT INTO missing VALUES (1)" }]));
    await db.batch([{ sql: "INSERT INTO kv (key, value) VALUES ('ok', '1')" }]);
    return { batch, after: await kvGet(db, "ok") };
  },

  async "select during a batch"(db) {
    const finished: string[] = [];
    const rows = Array.from({ length: 50 }, (_, i) => ({ sql: "INSERT INTO kv (key, value) VALUES (?, ?)", params: [`k${i}`, String(i)] }));
    const batch = db.batch(rows).then(() => finished.push("batch"));
    const counted = db.select("SELECT count(*) AS n FROM kv").then((r) => (finished.push("select"), r));
    const [, count] = await Promise.all([batch, counted]);
    return { finished, count };
  },

  "failed calls do not jam the queue": (db) =>
    Promise.all([
      settle(db.execute("INSERT INTO nowhere VALUES (1)")),
      settle(db.select("SELEC 1")),
      settle(db.batch([{ sql: "INSERT INTO kv (key, value) VALUES (NULL, NULL)" }])),
      settle(db.batch([{ sql: "INSERT INTO kv (key, value) VALUES ('after', 'x')" }])),
      settle(db.select("SELECT value FROM kv WHERE key = 'after'")),
    ]),

  async "empty batch"(db) {
    await db.batch([]);
    await db.batch([]);
    return db.select("SELECT count(*) AS n FROM kv");
  },

  async "missing parameter"(db) {
    const insert = "INSERT INTO voucher (code, balance_cents, expires_at, customer_id) VALUES (?, ?, ?, ?)";
    await db.execute(insert, ["VALE-1", 100, 5, undefined]);
    await db.execute(insert, ["VALE-2", 100, 5]);
    return {
      types: await db.select("SELECT typeof(customer_id) AS t FROM voucher ORDER BY code"),
      notNull: await settle(db.execute("INSERT INTO kv (key, value) VALUES (?, ?)", ["k", undefined])),
    };
  },

  async "value types"(db) {
    await db.execute("CREATE TABLE probe (a, b, c, d, e)");
    await db.execute("INSERT INTO probe VALUES (?, ?, ?, ?, ?)", [5, 2 ** 40, 2.5, "ação ✓", null]);
    await db.execute("INSERT INTO kv (key, value) VALUES (?, ?)", ["m", 5]);
    return {
      probe: await db.select("SELECT a, typeof(a) AS ta, b, typeof(b) AS tb, c, typeof(c) AS tc, d, e FROM probe"),
      kv: await db.select("SELECT value, typeof(value) AS t FROM kv"),
    };
  },

  async "immutable books"(db) {
    await db.batch(BOOK_ROWS);
    const refusals: Record<string, Settled[]> = {};
    for (const table of BOOKS) {
      refusals[table] = [await settle(db.execute(`UPDATE ${table} SET id = id`)), await settle(db.batch([{ sql: `DELETE FROM ${table}` }]))];
    }
    const counts: unknown[] = [];
    for (const table of BOOKS) counts.push(...(await db.select(`SELECT count(*) AS n FROM ${table}`)));
    return { refusals, counts };
  },

  "foreign keys": (db) => settle(db.execute("INSERT INTO cash_movement VALUES ('m9', 'no-session', 'sangria', 1, NULL, 'op', 1)")),
};

/** Runs one case on a database the opener gives, migrated first. */
export async function runContractCase(name: string, open: () => Promise<LocalDb>): Promise<unknown> {
  const run = contractCases[name];
  if (!run) throw new Error(`no contract case ${name}`);
  const db = await open();
  await runMigrations(db);
  return run(db);
}
