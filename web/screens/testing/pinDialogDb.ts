// Set-up shared by the tests of the dialogs that ask for an authorising PIN: one
// database for the test file holding the cashier Ana ("op1", PIN 1357) and the
// manager Gabi ("g1", PIN 2468), and every test's render cleaned up after it.
import { cleanup } from "@testing-library/react";
import { afterAll, afterEach, beforeAll } from "vitest";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { quickPinHash } from "../../domain/testing/quickPinHash";

/** Registers the file's hooks; the answer gives the database once they have run. */
export function setUpPinDialogDb(): () => NodeLocalDb {
  let db: NodeLocalDb | undefined;
  beforeAll(async () => {
    db = await openTestDb();
    const insert = db.raw.prepare("INSERT INTO operator (id, name, role, pin_hash) VALUES (?, ?, ?, ?)");
    insert.run("op1", "Ana", "operador", await quickPinHash("1357"));
    insert.run("g1", "Gabi", "gerente", await quickPinHash("2468"));
  });
  afterAll(() => db?.close());
  afterEach(cleanup);
  return () => {
    if (!db) throw new Error("o banco dos testes só abre no beforeAll");
    return db;
  };
}
