// Benchmark (reports, asserts nothing): the product name search over a 100,000-product
// catalogue pulled from the development cloud, through the bridge of the real host,
// set against the same SQL run directly (better-sqlite3, the engine the host embeds) on
// the same database file in the same run, against the least such a search can read (a
// range of the index on name_search with LIMIT 20, directly and through the bridge)
// and against the scan of every name the search made before the name index. Every
// statement run directly is prepared each time, as the host prepares each statement it
// is sent. The page's clock counts whole milliseconds.
//   npm run bench:search      (VARU_BENCH_PRODUCTS, VARU_BENCH_ROUNDS, VARU_HOST_BIN)
import { readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import Database from "better-sqlite3";

import type { LocalDb, Row, SqlParam } from "../../web/data/localDb";
import { searchProductsByName } from "../../web/data/productStore";
import { searchKey } from "../../web/records/storedForms";
import { startDevCloudProcess } from "./devcloudProcess";
import { percentile } from "./benchFigures";
import { callShell, openSession, preparePage, startEnvironment } from "./harness";

const PRODUCTS = Number(process.env.VARU_BENCH_PRODUCTS ?? 100000);
const ROUNDS = Number(process.env.VARU_BENCH_ROUNDS ?? 40);
/**
 * Fragments an operator types: three letters and more (the index), common in the
 * catalogue's names or naming a few products, or found inside many names and at the
 * start of few; and shorter ones (the scan).
 */
const COMMON = ["arr", "caf", "lei", "sab", "ref", "ban", "cer", "bis", "agua", "feij", "tomate", "deterg"];
const RARE = ["77777", "#1234", "5678", "#9", "0001"];
const INSIDE = ["mineral", "dental", "rroz", "em po"];

/** The least such a search can read: a range of the index on name_search, twenty rows. */
const RANGE_SQL = "SELECT p.id FROM product p WHERE p.name_search >= ? AND p.name_search < ? ORDER BY p.name_search LIMIT 20";

/** A time in milliseconds, to a hundredth: a direct statement takes a fraction of one. */
const ms = (v: number) => `${v.toFixed(2)} ms`;
const SHORT = ["ar", "ca", "a"];

/** The SQL and values `searchProductsByName` runs for a fragment. */
async function searchQuery(fragment: string): Promise<{ sql: string; params: readonly SqlParam[] }> {
  let query: { sql: string; params: readonly SqlParam[] } | undefined;
  const capture = async <T = Row>(sql: string, params?: readonly SqlParam[]) => {
    query = { sql, params: params ?? [] };
    return [] as T[];
  };
  const db: LocalDb = { execute: async () => undefined, select: capture, lookup: capture, batch: async () => undefined };
  await searchProductsByName(db, fragment);
  return query!;
}

function findFile(folder: string, name: RegExp): string | undefined {
  for (const entry of readdirSync(folder)) {
    const path = join(folder, entry);
    if (statSync(path).isDirectory()) {
      const found = findFile(path, name);
      if (found) return found;
    } else if (name.test(entry)) return path;
  }
  return undefined;
}

const environment = await startEnvironment();
try {
  const cloud = await startDevCloudProcess(environment.env, { products: PRODUCTS, pageSize: 5000 });
  try {
    const { pairingCode } = await cloud.get<{ pairingCode: string }>("/__devcloud/state");
    const driver = await openSession(environment);
    try {
      await driver.manage().setTimeouts({ script: 600000 });
      await preparePage(driver, environment);
      const paired = await callShell(driver, "syncBenchPair", cloud.url, pairingCode);
      if (!paired.ok) throw new Error(`the page failed: ${String(paired.error)}`);
      const { key } = paired.value as { key: string };
      const filled = await callShell(driver, "searchBenchFill", key);
      if (!filled.ok) throw new Error(`the page failed: ${String(filled.error)}`);
      const fragments = [...COMMON, ...RARE, ...INSIDE, ...SHORT];
      const searched = await callShell(driver, "searchBench", key, fragments, ROUNDS, RANGE_SQL);
      if (!searched.ok) throw new Error(`the page failed: ${String(searched.error)}`);
      const { search: bridge, range: bridgeRange } = searched.value as Record<"search" | "range", Record<string, number[]>>;

      // The same statements on the same file, directly, between the host's runs and after them.
      const file = findFile(environment.env.XDG_CONFIG_HOME!, new RegExp(`^${key.replace("sqlite:", "").replace(/\./g, "\\.")}$`));
      if (!file) throw new Error(`database ${key} not found`);
      const direct = new Database(file, { readonly: true });
      const reference: Record<string, number[]> = {};
      const scan: Record<string, number[]> = {};
      const least: Record<string, number[]> = {};
      const scanSql =
        "SELECT p.id FROM product p WHERE p.active = 1 AND p.name_search LIKE ? " +
        "ORDER BY CASE WHEN p.name_search LIKE ? THEN 0 ELSE 1 END, p.name_search LIMIT 20";
      for (let round = 0; round < ROUNDS; round++) {
        for (const fragment of fragments) {
          const { sql, params } = await searchQuery(fragment);
          let start = performance.now();
          direct.prepare(sql).all(...params);
          (reference[fragment] ??= []).push(performance.now() - start);
          const key = searchKey(fragment);
          start = performance.now();
          direct.prepare(scanSql).all(`%${key}%`, `${key}%`);
          (scan[fragment] ??= []).push(performance.now() - start);
          start = performance.now();
          direct.prepare(RANGE_SQL).all(key, `${key}\u{10FFFF}`);
          (least[fragment] ??= []).push(performance.now() - start);
        }
      }
      direct.close();
      const all = (times: Record<string, number[]>, list: string[]) => list.flatMap((f) => times[f]);
      console.log(`name search, ${filled.value as number} products, ${ROUNDS} rounds:`);
      const groups = [
        ["common fragments of 3+ characters (name index)", COMMON],
        ["rare fragments of 3+ characters (name index)", RARE.filter((f) => [...searchKey(f)].length >= 3)],
        ["fragments of 3+ characters inside many names, beginning few (name index)", INSIDE],
        ["fragments under 3 characters (scan)", [...SHORT, ...RARE.filter((f) => [...searchKey(f)].length < 3)]],
      ] as const;
      for (const [label, list] of groups) {
        const viaBridge = all(bridge, [...list]);
        const rangedViaBridge = all(bridgeRange, [...list]);
        const same = all(reference, [...list]);
        const scanned = all(scan, [...list]);
        const ranged = all(least, [...list]);
        console.log(`  ${label}:`);
        console.log(`    through the bridge         p50 ${ms(percentile(viaBridge, 50))}, p95 ${ms(percentile(viaBridge, 95))}`);
        console.log(`    index range, bridge        p50 ${ms(percentile(rangedViaBridge, 50))}, p95 ${ms(percentile(rangedViaBridge, 95))}`);
        console.log(`    same SQL directly          p50 ${ms(percentile(same, 50))}, p95 ${ms(percentile(same, 95))}`);
        console.log(`    scan of every name         p50 ${ms(percentile(scanned, 50))}, p95 ${ms(percentile(scanned, 95))}`);
        console.log(`    index range, LIMIT 20      p50 ${ms(percentile(ranged, 50))}, p95 ${ms(percentile(ranged, 95))}`);
        console.log(`    ratio p95 bridge / direct  ${(percentile(viaBridge, 95) / percentile(same, 95)).toFixed(2)}x`);
        console.log(`    ratio p95 bridge / range   ${(percentile(viaBridge, 95) / percentile(ranged, 95)).toFixed(2)}x`);
        console.log(`    ratio p95, both bridged    ${(percentile(viaBridge, 95) / percentile(rangedViaBridge, 95)).toFixed(2)}x`);
        console.log(`    ratio p95 direct / range   ${(percentile(same, 95) / percentile(ranged, 95)).toFixed(2)}x`);
        console.log(`    ratio p50 direct / range   ${(percentile(same, 50) / percentile(ranged, 50)).toFixed(2)}x`);
      }
    } finally {
      await driver.quit().catch(() => undefined);
    }
  } finally {
    await cloud.stop();
  }
} finally {
  await environment.stop();
}
