// The page's one way to its SQLite database: single calls and batches, run one at
// a time in the order they were issued, over one connection of the SQL service.

/** A value bound to a `?` parameter. A missing value (undefined) is stored as NULL. */
export type SqlParam = string | number | null | undefined;
/** A value as the SQL service receives it. */
export type SqlValue = string | number | null;
/** One row of a query, keyed by column name or alias. */
export type Row = Record<string, unknown>;

/** One SQL text with positional `?` parameters. */
export interface Statement {
  sql: string;
  params?: readonly SqlParam[];
}

export interface LocalDb {
  /** Runs one statement. */
  execute(sql: string, params?: readonly SqlParam[]): Promise<void>;
  /** Runs one query and answers its rows in the order the SQL asks for. */
  select<T = Row>(sql: string, params?: readonly SqlParam[]): Promise<T[]>;
  /** Runs the statements as one transaction: all of them, or none. */
  batch(statements: readonly Statement[]): Promise<void>;
}

/**
 * One database connection as `LocalDb` uses it (the host's SQL service, or
 * better-sqlite3 in tests). Failures reject with the engine's error text.
 */
export interface SqlConnection {
  execute(sql: string, params: readonly SqlValue[]): Promise<unknown>;
  select(sql: string, params: readonly SqlValue[]): Promise<Row[]>;
}

/** The values as the connection receives them: a missing value becomes null. */
export function sqlValues(params: readonly SqlParam[] | undefined): SqlValue[] {
  return Array.from(params ?? [], (value) => (value === undefined ? null : value));
}

/** Runs the statements as one transaction on the connection. */
async function runBatch(connection: SqlConnection, statements: readonly Statement[]): Promise<void> {
  await connection.execute("BEGIN IMMEDIATE", []);
  try {
    for (const statement of statements) {
      await connection.execute(statement.sql, sqlValues(statement.params));
    }
    await connection.execute("COMMIT", []);
  } catch (error) {
    try {
      await connection.execute("ROLLBACK", []);
    } catch {
      // The statement's failure is the one the caller needs; the transaction may
      // already be gone (SQLite rolls back by itself on some errors).
    }
    throw error;
  }
}

/**
 * A `LocalDb` over one connection. Every call waits for the calls issued before
 * it to settle, so nothing runs between a batch's BEGIN and its COMMIT or ROLLBACK,
 * and a failed call never holds up the next one.
 */
export function createLocalDb(connection: SqlConnection): LocalDb {
  let tail: Promise<unknown> = Promise.resolve();
  const settled = () => undefined;

  function enqueue<T>(task: () => Promise<T>): Promise<T> {
    const result = tail.then(task);
    tail = result.then(settled, settled);
    return result;
  }

  return {
    execute: (sql, params) =>
      enqueue(async () => {
        await connection.execute(sql, sqlValues(params));
      }),
    select: <T = Row>(sql: string, params?: readonly SqlParam[]) =>
      enqueue(() => connection.select(sql, sqlValues(params)) as Promise<T[]>),
    batch: (statements) => enqueue(() => runBatch(connection, statements)),
  };
}
