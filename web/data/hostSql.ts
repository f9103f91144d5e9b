// The page side of the host's SQL service: the database named by the page is
// loaded once and addressed by the key the service answers.
import { createLocalDb, wireStatement, type LocalDb, type Row, type SqlConnection } from "./localDb";
import { JsonText } from "../shell/bridge";
import { invokeService, type ServiceCall } from "../shell/invoke";

/** The connection string of the register's database. */
export const DATABASE_URL = "sqlite:varu-pdv.db";

/** The SQL service's answer to `execute`. */
export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

/** One loaded database of the SQL service, as a connection for `LocalDb`. */
export function sqlServiceConnection(db: string, call: ServiceCall = invokeService): SqlConnection {
  return {
    execute: (query, values) => call<ExecuteResult>("sql", "execute", { db, query, values }),
    select: (query, values) => call<Row[]>("sql", "select", { db, query, values }),
    lookup: (query, values) => call<Row[]>("sql", "select", { db, query, values, snapshot: true }),
    batch: async (statements) => {
      await call<null>("sql", "batch", { db, statements: statements.map(wireStatement) });
    },
    batchJson: async (statementsJson) => {
      await call<null>("sql", "batch", { db, statements: new JsonText(statementsJson) });
    },
  };
}

/** Loads the register's database through the SQL service and builds its `LocalDb`. */
export async function desktopLocalDb(call: ServiceCall = invokeService, url: string = DATABASE_URL): Promise<LocalDb> {
  const db = await call<string>("sql", "load", { url });
  return createLocalDb(sqlServiceConnection(db, call));
}
