// Opening the register's database once per run of the page, migrated before anyone
// receives it.
import { desktopLocalDb } from "./hostSql";
import type { LocalDb } from "./localDb";
import { runMigrations } from "./migrations";

export interface DatabaseOpener {
  /**
   * Opens and migrates the database on its first call and answers every later call
   * (even a simultaneous one) with that same pending or settled result, failure included.
   */
  open(): Promise<LocalDb>;
  /** The database once it is open, even when its migration failed; null before that or when it could not be opened. */
  opened(): LocalDb | null;
}

export function createDatabaseOpener(connect: () => Promise<LocalDb>, migrate: (db: LocalDb) => Promise<void> = runMigrations): DatabaseOpener {
  let opening: Promise<LocalDb> | null = null;
  let connected: LocalDb | null = null;
  return {
    open: () =>
      (opening ??= (async () => {
        const db = await connect();
        connected = db;
        await migrate(db);
        return db;
      })()),
    opened: () => connected,
  };
}

/** The register's database of this page: the host's, opened and migrated once per run of the page. */
export const pageDatabase: DatabaseOpener = createDatabaseOpener(() => desktopLocalDb());

/** The register's database, opened and migrated once per run of the page. */
export const openLocalDb: () => Promise<LocalDb> = pageDatabase.open;
