// One contract for every LocalDb driver: better-sqlite3 (the tests' driver) and the
// host's own SQL service code, reached through varu-sql-harness exactly as the page
// reaches it through the bridge.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterEach, describe, expect, it } from "vitest";

import { DATABASE_URL, desktopLocalDb } from "./hostSql";
import { kvGet, kvPut } from "./kv";
import type { LocalDb, Statement } from "./localDb";
import { SCHEMA_VERSION, runMigrations } from "./migrations";
import { createDatabaseOpener } from "./openLocalDb";
import { hostHarnessAvailable, hostHarnessPath, startHostSqlHarness, type HostSqlHarness } from "./testing/hostSqlHarness";
import { nodeLocalDb, type NodeLocalDb } from "./testing/nodeLocalDb";

/** One database in a temporary folder, opened by one driver. */
interface Place {
  /** Opens (a connection to) the database; the host's service answers the same connection. */
  open(): Promise<LocalDb>;
  dispose(): Promise<void>;
}

interface Driver {
  name: string;
  place(folder: string): Place;
}

const nodeDriver: Driver = {
  name: "better-sqlite3",
  place(folder) {
    const opened: NodeLocalDb[] = [];
    return {
      open: async () => {
        const db = nodeLocalDb(path.join(folder, "varu-pdv.db"));
        opened.push(db);
        return db;
      },
      dispose: async () => opened.forEach((db) => db.close()),
    };
  },
};

const hostDriver: Driver = {
  name: "host SQL service (varu-sql-harness)",
  place(folder) {
    const harness = startHostSqlHarness(folder);
    return { open: () => desktopLocalDb(harness.call), dispose: () => harness.stop() };
  },
};

let folders: string[] = [];
let places: Place[] = [];

function newPlace(driver: Driver): Place {
  const folder = mkdtempSync(path.join(tmpdir(), "varu-localdb-"));
  folders.push(folder);
  const place = driver.place(folder);
  places.push(place);
  return place;
}

afterEach(async () => {
  await Promise.all(places.map((p) => p.dispose()));
  folders.forEach((f) => rmSync(f, { recursive: true, force: true }));
  places = [];
  folders = [];
});

const BOOK_ROWS: Statement[] = [
  { sql: "INSERT INTO sale_record VALUES ('s1', 'finalizada', '{}', 1)" },
  { sql: "INSERT INTO cash_session VALUES ('c1', 'op', 1, 1000)" },
  { sql: "INSERT INTO cash_movement VALUES ('m1', 'c1', 'sangria', 500, NULL, 'op', 2)" },
  { sql: "INSERT INTO cash_report VALUES ('r1', 'c1', 'X', '{}', 3)" },
];

function contract(driver: Driver) {
  async function migrated(): Promise<LocalDb> {
    const db = await newPlace(driver).open();
    await runMigrations(db);
    return db;
  }

  it("a new database reaches the current version with one schema_version row", async () => {
    const db = await migrated();
    expect(await db.select("SELECT version FROM schema_version")).toEqual([{ version: SCHEMA_VERSION }]);
  });

  it("a batch whose third statement breaks a constraint leaves nothing and passes the constraint error", async () => {
    const db = await migrated();
    await expect(
      db.batch([
        { sql: "INSERT INTO kv (key, value) VALUES (?, ?)", params: ["a", "1"] },
        { sql: "INSERT INTO kv (key, value) VALUES (?, ?)", params: ["b", "2"] },
        { sql: "INSERT INTO kv (key, value) VALUES (?, ?)", params: ["a", "3"] },
      ]),
    ).rejects.toBe("UNIQUE constraint failed: kv.key");
    expect(await db.select("SELECT key FROM kv")).toEqual([]);
  });

  it("when the ROLLBACK fails too, the statement's error still reaches the caller", async () => {
    const db = await migrated();
    // The batch's own ROLLBACK ends the transaction, so the final ROLLBACK fails.
    await expect(db.batch([{ sql: "ROLLBACK" }, { sql: "INSERT INTO missing VALUES (1)" }])).rejects.toBe("no such table: missing");
    await db.batch([{ sql: "INSERT INTO kv (key, value) VALUES ('ok', '1')" }]);
    expect(await kvGet(db, "ok")).toBe("1");
  });

  it("a batch whose BEGIN IMMEDIATE fails runs none of its statements and passes that failure", async () => {
    const db = await migrated();
    await db.execute("BEGIN");
    await expect(db.batch([{ sql: "INSERT INTO kv (key, value) VALUES ('x', '1')" }])).rejects.toBe("cannot start a transaction within a transaction");
    await db.execute("ROLLBACK");
    expect(await db.select("SELECT key FROM kv")).toEqual([]);
  });

  it("a batch's statements see the rows its earlier statements wrote, and repeated texts run with their own values", async () => {
    const db = await migrated();
    const statements: Statement[] = Array.from({ length: 300 }, (_, i) => ({
      sql: "INSERT INTO kv (key, value) VALUES (?, ?)",
      params: [`k${i}`, String(i)],
    }));
    statements.push({ sql: "INSERT INTO kv (key, value) SELECT 'total', CAST(count(*) AS TEXT) FROM kv" });
    await db.batch(statements);
    expect(await kvGet(db, "k299")).toBe("299");
    expect(await kvGet(db, "total")).toBe("300");
  });

  it("a statement with rows runs once per row in order, inside the batch's one transaction", async () => {
    const db = await migrated();
    // The row left without its value fails the NOT NULL column: nothing of the batch stays.
    await expect(
      db.batch([
        { sql: "INSERT INTO kv (key, value) VALUES (?, ?)", rows: [["a", "1"], ["b", "2"], ["c"]] },
        { sql: "UPDATE kv SET value = value || ? WHERE key = ?", rows: [["+", "a"]] },
      ]),
    ).rejects.toBe("NOT NULL constraint failed: kv.value");
    expect(await db.select("SELECT key FROM kv")).toEqual([]);

    await db.batch([
      {
        sql: "INSERT INTO kv (key, value) VALUES (?, ?)",
        rows: [
          ["a", "1"],
          ["b", "2"],
        ],
      },
      {
        sql: "UPDATE kv SET value = value || ? WHERE key = ?",
        rows: [
          ["+", "a"],
          ["!", "a"],
        ],
      },
      { sql: "DELETE FROM kv WHERE key = ?", rows: [] },
    ]);
    expect(await db.select("SELECT key, value FROM kv ORDER BY key")).toEqual([
      { key: "a", value: "1+!" },
      { key: "b", value: "2" },
    ]);
    await expect(
      db.batch([
        { sql: "INSERT INTO kv (key, value) VALUES (?, ?)", params: ["c", "3"] },
        {
          sql: "INSERT INTO kv (key, value) VALUES (?, ?)",
          rows: [
            ["d", "4"],
            ["a", "5"],
            ["e", "6"],
          ],
        },
      ]),
    ).rejects.toBe("UNIQUE constraint failed: kv.key");
    await expect(db.batch([{ sql: "INSERT INTO kv (key, value) VALUES (?, ?)", rows: [["f", "6", "7"]] }])).rejects.toBe(
      "o comando recebeu mais valores do que tem parâmetros",
    );
    await expect(db.batch([{ sql: "INSERT INTO missing VALUES (?)", rows: [] }])).rejects.toBe("no such table: missing");
    expect(await db.select("SELECT key FROM kv ORDER BY key")).toEqual([{ key: "a" }, { key: "b" }]);
  });

  it("a select issued during another flow's batch waits and sees the committed rows", async () => {
    const db = await migrated();
    const finished: string[] = [];
    const rows = Array.from({ length: 50 }, (_, i) => ({
      sql: "INSERT INTO kv (key, value) VALUES (?, ?)",
      params: [`k${i}`, String(i)],
    }));
    const batch = db.batch(rows).then(() => finished.push("batch"));
    const counted = db.select<{ n: number }>("SELECT count(*) AS n FROM kv").then((r) => {
      finished.push("select");
      return r;
    });
    await Promise.all([batch, counted]);
    expect(finished).toEqual(["batch", "select"]);
    expect(await counted).toEqual([{ n: 50 }]);
  });

  it("a lookup answers the committed state: a transaction in progress is not seen until it commits", async () => {
    const db = await migrated();
    await kvPut(db, "before", "1");
    await db.execute("BEGIN IMMEDIATE");
    await db.execute("INSERT INTO kv (key, value) VALUES ('half', 'x')");
    expect(await db.lookup!("SELECT key FROM kv ORDER BY key")).toEqual([{ key: "before" }]);
    expect(await db.select("SELECT key FROM kv ORDER BY key")).toEqual([{ key: "before" }, { key: "half" }]);
    await db.execute("COMMIT");
    expect(await db.lookup!<{ key: string; n: number }>("SELECT key, 7 AS n FROM kv WHERE key = ?", ["half"])).toEqual([{ key: "half", n: 7 }]);
  });

  it("a lookup that would write fails with the engine's text and writes nothing", async () => {
    const db = await migrated();
    await expect(db.lookup!("INSERT INTO kv (key, value) VALUES ('w', 'x')")).rejects.toBe("attempt to write a readonly database");
    expect(await db.select("SELECT key FROM kv")).toEqual([]);
  });

  it("a failed call does not jam the queue", async () => {
    const db = await migrated();
    const results = await Promise.allSettled([
      db.execute("INSERT INTO nowhere VALUES (1)"),
      db.select("SELEC 1"),
      db.batch([{ sql: "INSERT INTO kv (key, value) VALUES (NULL, NULL)" }]),
      db.batch([{ sql: "INSERT INTO kv (key, value) VALUES ('after', 'x')" }]),
      db.select("SELECT value FROM kv WHERE key = 'after'"),
    ]);
    expect(results.map((r) => r.status)).toEqual(["rejected", "rejected", "rejected", "fulfilled", "fulfilled"]);
    expect(results[0]).toMatchObject({ reason: "no such table: nowhere" });
    expect(results[4]).toMatchObject({ value: [{ value: "x" }] });
  });

  it("two simultaneous openings migrate once and answer the same instance", async () => {
    const place = newPlace(driver);
    let batches = 0;
    const { open } = createDatabaseOpener(async () => {
      const db = await place.open();
      return { ...db, batch: (statements: readonly Statement[]) => (batches++, db.batch(statements)) };
    });
    const [a, b] = await Promise.all([open(), open()]);
    expect(a).toBe(b);
    expect(await open()).toBe(a);
    expect(batches).toBe(SCHEMA_VERSION);
    expect(await a.select("SELECT version FROM schema_version")).toEqual([{ version: SCHEMA_VERSION }]);
  });

  it("an empty batch succeeds and changes nothing", async () => {
    const db = await migrated();
    await db.batch([]);
    await db.batch([]);
    expect(await db.select("SELECT count(*) AS n FROM kv")).toEqual([{ n: 0 }]);
  });

  it("a parameter left without a value is stored as NULL and fails a NOT NULL column", async () => {
    const db = await migrated();
    await db.execute("INSERT INTO voucher (code, balance_cents, expires_at, customer_id) VALUES (?, ?, ?, ?)", ["VALE-1", 100, 5, undefined]);
    await db.execute("INSERT INTO voucher (code, balance_cents, expires_at, customer_id) VALUES (?, ?, ?, ?)", ["VALE-2", 100, 5]);
    expect(await db.select("SELECT typeof(customer_id) AS t FROM voucher ORDER BY code")).toEqual([{ t: "null" }, { t: "null" }]);
    await expect(db.execute("INSERT INTO kv (key, value) VALUES (?, ?)", ["k", undefined])).rejects.toBe("NOT NULL constraint failed: kv.value");
  });

  it("integers stay INTEGER, fractions are REAL, texts and nulls arrive as they were stored", async () => {
    const db = await migrated();
    await db.execute("CREATE TABLE probe (a, b, c, d, e)");
    await db.execute("INSERT INTO probe VALUES (?, ?, ?, ?, ?)", [5, 2 ** 40, 2.5, "ação ✓", null]);
    expect(await db.select("SELECT a AS packQuantity, typeof(a) AS ta, b, typeof(b) AS tb, c, typeof(c) AS tc, d, e FROM probe")).toEqual([
      { packQuantity: 5, ta: "integer", b: 2 ** 40, tb: "integer", c: 2.5, tc: "real", d: "ação ✓", e: null },
    ]);
    await kvPut(db, "n", "5");
    await db.execute("INSERT INTO kv (key, value) VALUES (?, ?)", ["m", 5]);
    expect(await db.select("SELECT key, value FROM kv ORDER BY key")).toEqual([
      { key: "m", value: "5" },
      { key: "n", value: "5" },
    ]);
  });

  it("the books refuse UPDATE and DELETE with their texts, intact", async () => {
    const db = await migrated();
    await db.batch(BOOK_ROWS);
    for (const table of ["sale_record", "cash_session", "cash_movement", "cash_report"]) {
      await expect(db.execute(`UPDATE ${table} SET id = id`)).rejects.toBe(`${table} é imutável`);
      await expect(db.batch([{ sql: `DELETE FROM ${table}` }])).rejects.toBe(`${table} é imutável`);
    }
    for (const table of ["sale_record", "cash_session", "cash_movement", "cash_report"]) {
      expect(await db.select(`SELECT count(*) AS n FROM ${table}`)).toEqual([{ n: 1 }]);
    }
  });

  it.each([
    {
      what: "two statements in one text",
      sql: "INSERT INTO kv (key, value) VALUES ('a', '1'); DELETE FROM kv",
      params: [],
      error: "o texto SQL contém mais de um comando",
    },
    {
      what: "more values than parameters",
      sql: "INSERT INTO kv (key, value) VALUES (?, ?)",
      params: ["a", "1", "2"],
      error: "o comando recebeu mais valores do que tem parâmetros",
    },
    {
      what: "an object value",
      sql: "INSERT INTO kv (key, value) VALUES (?, ?)",
      params: ["a", { x: 1 }],
      error: "parâmetro 2: tipo não aceito (use número, texto ou null)",
    },
    {
      what: "a list value",
      sql: "INSERT INTO kv (key, value) VALUES (?, ?)",
      params: [["a"], "1"],
      error: "parâmetro 1: tipo não aceito (use número, texto ou null)",
    },
  ])("refuses $what with its text and runs none of it", async ({ sql, params, error }) => {
    const db = await migrated();
    await kvPut(db, "kept", "1");
    await expect(db.execute(sql, params as never)).rejects.toBe(error);
    expect(await db.select("SELECT key, value FROM kv")).toEqual([{ key: "kept", value: "1" }]);
  });

  it("foreign keys are enforced on the connection", async () => {
    const db = await migrated();
    await expect(db.execute("INSERT INTO cash_movement VALUES ('m9', 'no-session', 'sangria', 1, NULL, 'op', 1)")).rejects.toBe(
      "FOREIGN KEY constraint failed",
    );
  });
}

describe("LocalDb contract: better-sqlite3", () => contract(nodeDriver));

const harnessMissing = `varu-sql-harness não encontrado em ${hostHarnessPath()} (construa o host ou defina VARU_HOST_BUILD_DIR)`;

if (hostHarnessAvailable()) {
  describe("LocalDb contract: host SQL service", () => {
    contract(hostDriver);

    it("a transaction left open by a reloaded page is rolled back before the next call", async () => {
      const folder = mkdtempSync(path.join(tmpdir(), "varu-localdb-"));
      folders.push(folder);
      const harness: HostSqlHarness = startHostSqlHarness(folder);
      places.push({ open: () => desktopLocalDb(harness.call), dispose: () => harness.stop() });
      const before = await desktopLocalDb(harness.call);
      await runMigrations(before);
      await before.execute("BEGIN IMMEDIATE");
      await before.execute("INSERT INTO kv (key, value) VALUES ('half', 'x')");
      await harness.pageGone();
      const after = await desktopLocalDb(harness.call);
      await after.batch([{ sql: "INSERT INTO kv (key, value) VALUES ('whole', 'y')" }]);
      expect(await after.select("SELECT key FROM kv")).toEqual([{ key: "whole" }]);
    });

    it("a transaction of main stays whole when the page of another window reloads in its middle", async () => {
      const folder = mkdtempSync(path.join(tmpdir(), "varu-localdb-"));
      folders.push(folder);
      const harness: HostSqlHarness = startHostSqlHarness(folder);
      places.push({ open: () => desktopLocalDb(harness.call), dispose: () => harness.stop() });
      const db = await desktopLocalDb(harness.call);
      await runMigrations(db);
      // main holds a transaction open across calls; cliente's call waits behind it and is
      // cancelled when cliente's page reloads, without touching main's transaction.
      await db.execute("BEGIN IMMEDIATE");
      await db.execute("INSERT INTO kv (key, value) VALUES ('a', '1')");
      const cliente = harness
        .callFrom("cliente")("sql", "select", { db: DATABASE_URL, query: "SELECT count(*) AS n FROM kv", values: [] })
        .then(
          (rows) => rows,
          (error: unknown) => `recusada: ${String(error)}`,
        );
      await harness.pageGone("cliente");
      await db.execute("INSERT INTO kv (key, value) VALUES ('b', '2')");
      await db.execute("INSERT INTO kv (key, value) VALUES ('c', '3')");
      await db.execute("COMMIT");
      expect(await db.select("SELECT key FROM kv ORDER BY key")).toEqual([{ key: "a" }, { key: "b" }, { key: "c" }]);
      expect(await cliente).toBe("recusada: a página que fez a chamada foi fechada ou recarregada");
    });

    it("a lookup answers at once while another window's transaction holds main's calls", async () => {
      const folder = mkdtempSync(path.join(tmpdir(), "varu-localdb-"));
      folders.push(folder);
      const harness: HostSqlHarness = startHostSqlHarness(folder);
      places.push({ open: () => desktopLocalDb(harness.call), dispose: () => harness.stop() });
      const db = await desktopLocalDb(harness.call);
      await runMigrations(db);
      await kvPut(db, "a", "1");
      const cliente = harness.callFrom("cliente");
      const run = (query: string) => cliente("sql", "execute", { db: DATABASE_URL, query, values: [] });
      await run("BEGIN IMMEDIATE");
      await run("INSERT INTO kv (key, value) VALUES ('b', '2')");
      const order: string[] = [];
      const waiting = db.select<{ key: string }>("SELECT key FROM kv ORDER BY key").then((rows) => {
        order.push("select");
        return rows;
      });
      expect(await db.lookup!("SELECT key FROM kv ORDER BY key")).toEqual([{ key: "a" }]);
      order.push("lookup");
      await run("COMMIT");
      expect(await waiting).toEqual([{ key: "a" }, { key: "b" }]);
      expect(order).toEqual(["lookup", "select"]);
    });

    it("a call made after the harness ended fails instead of waiting", async () => {
      const folder = mkdtempSync(path.join(tmpdir(), "varu-localdb-"));
      folders.push(folder);
      const harness = startHostSqlHarness(folder);
      await harness.stop();
      await expect(harness.call("sql", "load", { url: DATABASE_URL })).rejects.toMatch(/^varu-sql-harness terminou \(0\)/);
      const missing = startHostSqlHarness(folder, path.join(folder, "nao-existe"));
      await expect(missing.call("sql", "load", { url: DATABASE_URL })).rejects.toMatch(/^varu-sql-harness não iniciou/);
      await missing.stop();
      await expect(missing.call("sql", "load", { url: DATABASE_URL })).rejects.toMatch(/^varu-sql-harness não iniciou/);
    });

    it("creates varu-pdv.db in the configuration folder and keeps its data across a restart", async () => {
      const folder = path.join(mkdtempSync(path.join(tmpdir(), "varu-localdb-")), "config");
      folders.push(path.dirname(folder));
      const first = startHostSqlHarness(folder);
      const db = await desktopLocalDb(first.call);
      await runMigrations(db);
      await kvPut(db, "terminal_id", "t-1");
      await first.stop();
      const second = startHostSqlHarness(folder);
      places.push({ open: () => desktopLocalDb(second.call), dispose: () => second.stop() });
      const again = await desktopLocalDb(second.call);
      expect(await kvGet(again, "terminal_id")).toBe("t-1");
      expect(await again.select("SELECT version FROM schema_version")).toEqual([{ version: SCHEMA_VERSION }]);
    });
  });
} else if (process.env.CI === "true") {
  describe("LocalDb contract: host SQL service", () => {
    it("needs the host build", () => {
      throw new Error(harnessMissing);
    });
  });
} else {
  console.warn(`LocalDb contract against the host skipped: ${harnessMissing}`);
  describe.skip(`LocalDb contract: host SQL service (skipped: ${harnessMissing})`, () => {
    it("needs the host build", () => undefined);
  });
}
