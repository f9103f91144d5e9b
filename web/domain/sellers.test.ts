import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { filterByName, listSellers } from "./sellers";

let db: NodeLocalDb;
beforeEach(async () => {
  db = await openTestDb();
  const insert = db.raw.prepare("INSERT INTO operator (id, name, role, pin_hash) VALUES (?, ?, ?, 'x')");
  insert.run("3", "Zé Estoque", "estoquista");
  insert.run("1", "Ângela Souza", "operador");
  insert.run("2", "Bruno Lima", "p:vendas");
});
afterEach(() => db.close());

describe("sellers", () => {
  it("lists every operator in name order", async () => {
    expect(await listSellers(db)).toEqual([
      { id: "2", name: "Bruno Lima" },
      { id: "3", name: "Zé Estoque" },
      { id: "1", name: "Ângela Souza" },
    ]);
  });

  it.each([
    ["angela", ["Ângela Souza"]],
    ["  ZE ", ["Zé Estoque"]],
    ["li", ["Bruno Lima"]],
    ["o", ["Bruno Lima", "Zé Estoque", "Ângela Souza"]],
    ["xyz", []],
  ])("filters %j", async (query, names) => {
    expect(filterByName(await listSellers(db), query).map((s) => s.name)).toEqual(names);
  });

  it("answers the whole list unchanged for an empty query", async () => {
    const all = await listSellers(db);
    expect(filterByName(all, "  ")).toBe(all);
  });
});
