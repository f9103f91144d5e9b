// Figures for the local database: one select round trip and a 10,000-statement batch,
// through better-sqlite3 and through the host's SQL code (varu-sql-harness, over a
// pipe: the real bridge adds its own round trip on top of the SQL work).
//   npx vitest bench web/data   (VARU_HOST_BUILD_DIR=<host build> for the host figures)
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { bench, describe } from "vitest";

import { desktopLocalDb } from "./hostSql";
import type { LocalDb, Statement } from "./localDb";
import { runMigrations } from "./migrations";
import { hostHarnessAvailable, startHostSqlHarness } from "./testing/hostSqlHarness";
import { nodeLocalDb } from "./testing/nodeLocalDb";

async function nodeDb(): Promise<LocalDb> {
  const db = nodeLocalDb(path.join(mkdtempSync(path.join(tmpdir(), "varu-bench-")), "varu-pdv.db"));
  await runMigrations(db);
  return db;
}

async function hostDb(): Promise<LocalDb> {
  const harness = startHostSqlHarness(mkdtempSync(path.join(tmpdir(), "varu-bench-")));
  const db = await desktopLocalDb(harness.call);
  await runMigrations(db);
  return db;
}

let round = 0;
function tenThousandRows(): Statement[] {
  round++;
  return Array.from({ length: 10_000 }, (_, i) => ({
    sql: "INSERT INTO kv (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
    params: [`bench-${i}`, `value ${round} ${i}`],
  }));
}

const drivers: [string, () => Promise<LocalDb>][] = [["better-sqlite3", nodeDb]];
if (hostHarnessAvailable()) drivers.push(["host SQL code (harness)", hostDb]);

for (const [name, open] of drivers) {
  const ready = open();
  describe(name, () => {
    bench("select round trip", async () => {
      const db = await ready;
      await db.select("SELECT value FROM kv WHERE key = ?", ["bench-1"]);
    });
    bench(
      "batch of 10,000 statements",
      async () => {
        const db = await ready;
        await db.batch(tenThousandRows());
      },
      { iterations: 5, time: 0 },
    );
  });
}
