import Database from "better-sqlite3";
import { afterEach, describe, expect, it } from "vitest";

import { createLocalDb, type SqlConnection } from "./localDb";
import { createDatabaseOpener } from "./openLocalDb";
import { nodeSqlConnection } from "./testing/nodeLocalDb";

const raws: Database.Database[] = [];
afterEach(() => raws.splice(0).forEach((r) => r.close()));

/** A real connection that records every call and can be told to fail ROLLBACK. */
function recorded(options: { failRollback?: boolean } = {}) {
  const raw = new Database(":memory:");
  raws.push(raw);
  const inner = nodeSqlConnection(raw);
  const calls: string[] = [];
  const connection: SqlConnection = {
    execute: async (sql, params) => {
      calls.push(params.length ? `${sql} ${JSON.stringify(params)}` : sql);
      if (sql === "ROLLBACK" && options.failRollback) throw "cannot rollback - disk I/O error";
      return inner.execute(sql, params);
    },
    select: async (sql, params) => {
      calls.push(sql);
      return inner.select(sql, params);
    },
  };
  return { db: createLocalDb(connection), calls };
}

describe("createLocalDb", () => {
  it("runs a batch as BEGIN IMMEDIATE, the statements, COMMIT, with nothing of another flow in between", async () => {
    const { db, calls } = recorded();
    await db.execute("CREATE TABLE t (a)");
    calls.length = 0;
    const flows = [
      db.batch([{ sql: "INSERT INTO t VALUES (?)", params: [1] }, { sql: "INSERT INTO t VALUES (?)", params: [2] }]),
      db.select("SELECT a FROM t"),
      db.execute("INSERT INTO t VALUES (?)", [undefined]),
      db.batch([]),
    ];
    await Promise.all(flows);
    expect(calls).toEqual([
      "BEGIN IMMEDIATE",
      "INSERT INTO t VALUES (?) [1]",
      "INSERT INTO t VALUES (?) [2]",
      "COMMIT",
      "SELECT a FROM t",
      "INSERT INTO t VALUES (?) [null]",
      "BEGIN IMMEDIATE",
      "COMMIT",
    ]);
  });

  it("rolls back after the first failure and passes that failure, even when ROLLBACK fails", async () => {
    for (const failRollback of [false, true]) {
      const { db, calls } = recorded({ failRollback });
      await db.execute("CREATE TABLE t (a UNIQUE)");
      calls.length = 0;
      await expect(
        db.batch([
          { sql: "INSERT INTO t VALUES (1)" },
          { sql: "INSERT INTO t VALUES (1)" },
          { sql: "INSERT INTO t VALUES (2)" },
        ]),
      ).rejects.toBe("UNIQUE constraint failed: t.a");
      expect(calls).toEqual(["BEGIN IMMEDIATE", "INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (1)", "ROLLBACK"]);
    }
  });

  it("does not run the statements when BEGIN IMMEDIATE fails", async () => {
    const { db, calls } = recorded();
    await db.execute("BEGIN");
    calls.length = 0;
    await expect(db.batch([{ sql: "SELECT 1" }])).rejects.toBe("cannot start a transaction within a transaction");
    expect(calls).toEqual(["BEGIN IMMEDIATE"]);
  });
});

describe("createDatabaseOpener", () => {
  it("keeps a failed opening as the result for the rest of the run", async () => {
    let attempts = 0;
    const open = createDatabaseOpener(async () => {
      attempts++;
      throw "unable to open database file";
    });
    await expect(open()).rejects.toBe("unable to open database file");
    await expect(open()).rejects.toBe("unable to open database file");
    expect(attempts).toBe(1);
  });
});
