import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { operatorById, operatorNames, operatorsWithPins, operatorWithPinById } from "./operatorStore";
import { openTestDb, type NodeLocalDb } from "./testing/nodeLocalDb";

let db: NodeLocalDb;
beforeEach(async () => {
  db = await openTestDb();
  await db.batch([
    { sql: "INSERT INTO operator (id, name, role, pin_hash, perms) VALUES ('2', 'Bia', 'gerente', 'h2', '[\"caixa.operar\"]')" },
    { sql: "INSERT INTO operator (id, name, role, pin_hash, perms) VALUES ('1', 'Ana', 'operador', 'h1', NULL)" },
  ]);
});
afterEach(() => db.close());

describe("operatorStore", () => {
  it("answers operators with their PIN hash, in stored order, and one by id", async () => {
    expect(await operatorsWithPins(db)).toEqual([
      { operator: { id: "2", name: "Bia", role: "gerente", permissions: ["caixa.operar"] }, pinHash: "h2" },
      { operator: { id: "1", name: "Ana", role: "operador" }, pinHash: "h1" },
    ]);
    expect(await operatorWithPinById(db, "1")).toEqual({ operator: { id: "1", name: "Ana", role: "operador" }, pinHash: "h1" });
    expect(await operatorWithPinById(db, "9")).toBeNull();
  });

  it("reads an operator without the PIN hash, and the names in name order", async () => {
    expect(await operatorById(db, "2")).toEqual({ id: "2", name: "Bia", role: "gerente", permissions: ["caixa.operar"] });
    expect(await operatorById(db, "9")).toBeNull();
    expect(await operatorNames(db)).toEqual([
      { id: "1", name: "Ana" },
      { id: "2", name: "Bia" },
    ]);
  });
});
