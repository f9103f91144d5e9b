// Opening the register's database once per run of the page, migrated before anyone
// receives it.
import { desktopLocalDb } from "../shell/sql";
import type { LocalDb } from "./localDb";
import { runMigrations } from "./migrations";

/**
 * A function that opens and migrates the database on its first call and answers
 * every later call (even a simultaneous one) with that same pending or settled
 * result, failure included.
 */
export function createDatabaseOpener(open: () => Promise<LocalDb>): () => Promise<LocalDb> {
  let opening: Promise<LocalDb> | null = null;
  return () => {
    opening ??= (async () => {
      const db = await open();
      await runMigrations(db);
      return db;
    })();
    return opening;
  };
}

/** The register's database, opened and migrated once per run of the page. */
export const openLocalDb: () => Promise<LocalDb> = createDatabaseOpener(() => desktopLocalDb());
