// The page's one way to its SQLite database: single calls and batches, run one at
// a time in the order they were issued, over one connection of the SQL service. A
// batch crosses to the connection whole, in one call, and runs there as one
// transaction. Lookups of the sale screen read beside that queue, on a read-only
// connection that sees committed rows only.
import { cutText, type JsonPieces } from "../shell/textPieces";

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

/**
 * One SQL text run once for each row of values, in order, inside a batch: the same
 * as one `Statement` per row, with the text sent and prepared once.
 */
export interface RowsStatement {
  sql: string;
  rows: readonly (readonly SqlParam[])[];
}

/** An entry of a batch. */
export type BatchStatement = Statement | RowsStatement;

export function isRowsStatement(statement: BatchStatement): statement is RowsStatement {
  return "rows" in statement && Array.isArray(statement.rows);
}

export interface LocalDb {
  /** Runs one statement. */
  execute(sql: string, params?: readonly SqlParam[]): Promise<void>;
  /** Runs one query and answers its rows in the order the SQL asks for. */
  select<T = Row>(sql: string, params?: readonly SqlParam[]): Promise<T[]>;
  /** Runs the statements as one transaction: all of them, or none. */
  batch(statements: readonly BatchStatement[]): Promise<void>;
  /**
   * Runs one read-only query at once, beside the queue: it does not wait for the
   * calls issued before it (a catalogue page being written included) and answers
   * the last committed state, never a transaction in progress. A statement that
   * writes fails. For the sale's lookups, which must not wait behind a sync; every
   * other read goes through `select`. Every `LocalDb` made by `createLocalDb` has it;
   * stand-ins without it are read through `select` (`lookupRows`).
   */
  lookup?<T = Row>(sql: string, params?: readonly SqlParam[]): Promise<T[]>;
  /**
   * `batch` for statements already written as JSON text (`statementsJson`), as a
   * catalogue page built in a worker arrives: the text crosses to the connection as
   * it is, in its pieces. Stand-ins without it are given the parsed list (`batchFromJson`).
   */
  batchJson?(statementsJson: JsonPieces): Promise<void>;
}

/** Runs the statements of the JSON text (`statementsJson`) as one batch. */
export function batchFromJson(db: LocalDb, json: JsonPieces): Promise<void> {
  return db.batchJson ? db.batchJson(json) : db.batch(statementsFromJson(json));
}

/** A lookup (`LocalDb.lookup`), or a `select` where the database has no lookup. */
export function lookupRows<T = Row>(db: LocalDb, sql: string, params?: readonly SqlParam[]): Promise<T[]> {
  return db.lookup ? db.lookup<T>(sql, params) : db.select<T>(sql, params);
}

/**
 * The database with its `select` answered by `lookup` (the last committed state, read
 * beside the queue) where it has one: for reads made after the writes they depend on
 * have settled, which need not wait behind writes issued since.
 */
export function snapshotReads(db: LocalDb): LocalDb {
  return db.lookup ? { ...db, select: (sql, params) => lookupRows(db, sql, params) } : db;
}

/** A statement as the connection receives it: every value present. */
export type BoundStatement = { sql: string; params: readonly SqlValue[] } | { sql: string; rows: readonly (readonly SqlValue[])[] };

/**
 * One database connection as `LocalDb` uses it (the host's SQL service, or
 * better-sqlite3 in tests). Failures reject with the engine's error text.
 */
export interface SqlConnection {
  execute(sql: string, params: readonly SqlValue[]): Promise<unknown>;
  select(sql: string, params: readonly SqlValue[]): Promise<Row[]>;
  /**
   * Runs the list as one transaction, in one call: "BEGIN IMMEDIATE" (its failure
   * is passed on and nothing else runs), each statement in order (one with `rows`
   * once per row, prepared once), "COMMIT"; after
   * the first failing statement or COMMIT, "ROLLBACK" (its own failure ignored)
   * and that first failure passed on unchanged.
   */
  batch(statements: readonly BoundStatement[]): Promise<void>;
  /**
   * A query on a read-only connection of its own, which sees only committed rows
   * and runs while the connection above writes. Absent: `lookup` waits in the queue
   * like `select`.
   */
  lookup?(sql: string, params: readonly SqlValue[]): Promise<Row[]>;
  /** `batch` for the list as JSON text in pieces; absent: the list is parsed and given to `batch`. */
  batchJson?(statementsJson: JsonPieces): Promise<void>;
}

/**
 * The values as the connection receives them: a missing value becomes null. The
 * list itself when nothing is missing: a catalogue page binds a hundred thousand
 * values, and copying them all took longer than sending them.
 */
export function sqlValues(params: readonly SqlParam[] | undefined): readonly SqlValue[] {
  if (params === undefined) return [];
  for (let i = 0; i < params.length; i++) {
    if (params[i] === undefined) return params.map((value) => (value === undefined ? null : value));
  }
  return params as readonly SqlValue[];
}

/** A batch's statement as the SQL service receives it, and as a batch's JSON text holds it. */
export type WireStatement = { query: string; values: readonly SqlValue[] } | { query: string; rows: readonly (readonly SqlValue[])[] };

export function wireStatement(statement: BoundStatement): WireStatement {
  return "rows" in statement ? { query: statement.sql, rows: statement.rows } : { query: statement.sql, values: statement.params };
}

/** The statements as a batch's JSON text (`LocalDb.batchJson`), cut into pieces (`cutText`). */
export function statementsJson(statements: readonly BatchStatement[]): JsonPieces {
  return cutText(JSON.stringify(boundStatements(statements).map(wireStatement)));
}

/** The statements of a batch's JSON text. */
export function statementsFromJson(json: JsonPieces): BoundStatement[] {
  return (JSON.parse(json.join("")) as WireStatement[]).map((entry) =>
    "rows" in entry ? { sql: entry.query, rows: entry.rows } : { sql: entry.query, params: entry.values },
  );
}

/** The statements as the connection receives them. */
export function boundStatements(statements: readonly BatchStatement[]): BoundStatement[] {
  return statements.map((statement) =>
    isRowsStatement(statement) ? { sql: statement.sql, rows: statement.rows.map(sqlValues) } : { sql: statement.sql, params: sqlValues(statement.params) },
  );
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
    select: <T = Row>(sql: string, params?: readonly SqlParam[]) => enqueue(() => connection.select(sql, sqlValues(params)) as Promise<T[]>),
    batch: (statements) => {
      const bound = boundStatements(statements);
      return enqueue(() => connection.batch(bound));
    },
    batchJson: (statementsJson) =>
      enqueue(() => (connection.batchJson ? connection.batchJson(statementsJson) : connection.batch(statementsFromJson(statementsJson)))),
    lookup: <T = Row>(sql: string, params?: readonly SqlParam[]) =>
      connection.lookup
        ? (connection.lookup(sql, sqlValues(params)) as Promise<T[]>)
        : enqueue(() => connection.select(sql, sqlValues(params)) as Promise<T[]>),
  };
}
