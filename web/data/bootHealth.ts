// The boot-health record (kv `boot_health`): how many starts in a row of one
// program version have not yet reached a loaded session state.
import { kvGet, kvKeys, kvPutStatement } from "./kv";
import type { LocalDb } from "./localDb";

export interface BootHealth {
  version: string;
  fails: number;
}

/** Starts of one version that never reached a session before a rollback is wished. */
export const FAILED_STARTS_BEFORE_ROLLBACK = 3;

/** The stored record; null when absent or unreadable. */
export async function readBootHealth(db: LocalDb): Promise<BootHealth | null> {
  const text = await kvGet(db, kvKeys.bootHealth);
  if (!text) return null;
  try {
    const value = JSON.parse(text) as Partial<BootHealth> | null;
    if (value === null || typeof value !== "object") return null;
    if (typeof value.version !== "string" || !Number.isSafeInteger(value.fails) || (value.fails as number) < 0) return null;
    return { version: value.version, fails: value.fails as number };
  } catch {
    return null;
  }
}

function store(db: LocalDb, health: BootHealth): Promise<void> {
  return db.batch([kvPutStatement(kvKeys.bootHealth, JSON.stringify(health))]);
}

/**
 * Counts the start of `version` that is beginning. True (ask the cloud for a
 * rollback) when three earlier starts of this same version never reached a session.
 */
export async function recordBootStart(db: LocalDb, version: string): Promise<boolean> {
  const previous = await readBootHealth(db);
  const count = previous?.version === version ? previous.fails : 0;
  await store(db, { version, fails: count + 1 });
  return count >= FAILED_STARTS_BEFORE_ROLLBACK;
}

/** The start reached a loaded session state: the count begins again. */
export function resetBootHealth(db: LocalDb, version: string): Promise<void> {
  return store(db, { version, fails: 0 });
}
