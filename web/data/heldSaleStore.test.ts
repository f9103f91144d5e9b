import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { heldSaleCount, heldSaleDeleteStatement, heldSaleInsertStatement, heldSaleJson, storedHeldSales } from "./heldSaleStore";
import { openTestDb, type NodeLocalDb } from "./testing/nodeLocalDb";

let db: NodeLocalDb;
beforeEach(async () => {
  db = await openTestDb();
});
afterEach(() => db.close());

const held = (id: string, heldAt: number) => ({ id, label: `Venda ${id}`, saleJson: `{"id":"${id}"}`, heldAt, heldBy: "op1" });

describe("heldSaleStore", () => {
  it("keeps each held sale's text as written and lists them oldest first", async () => {
    await db.batch([heldSaleInsertStatement(held("b", 2_000)), heldSaleInsertStatement(held("a", 1_000))]);
    expect(await storedHeldSales(db)).toEqual([held("a", 1_000), held("b", 2_000)]);
    expect(await heldSaleCount(db)).toBe(2);
    expect(await heldSaleJson(db, "b")).toBe('{"id":"b"}');
  });

  it("deletes one row and answers null for a sale no longer held", async () => {
    await db.batch([heldSaleInsertStatement(held("a", 1_000)), heldSaleDeleteStatement("a")]);
    expect(await heldSaleJson(db, "a")).toBeNull();
    expect(await heldSaleCount(db)).toBe(0);
  });
});
