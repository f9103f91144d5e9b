// Finding a sale to return among 100,000 recorded sales, and the X/Z totals of a
// session of 2,000 sales, on a SQLite file (better-sqlite3, the engine the host embeds).
//   npx vitest bench --run web/domain/returns
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { bench, describe } from "vitest";

import { newId } from "../../data/ids";
import { saleRecordInsertStatement } from "../../data/saleRecords";
import { openTestDb } from "../../data/testing/nodeLocalDb";
import { cashTotals, openCash } from "../cash";
import { findSalesForReturn } from "./lookup";

const db = await openTestDb(path.join(mkdtempSync(path.join(tmpdir(), "varu-bench-")), "varu-pdv.db"));
const session = await openCash(db, { terminalId: "t", storeId: "s" }, { id: "op1", name: "Ana", role: "operador" }, 10000, Date.now());
const SALES = 100_000;
const IN_SESSION = 2_000;
const start = session.openedAt - (SALES - IN_SESSION) * 1000;
const lines = Array.from({ length: 5 }, (_, i) => ({
  lineId: `l${i}`,
  productId: `p${i}`,
  name: `Produto ${i}`,
  unit: "UN",
  unitPriceCents: 990,
  quantity: 1,
  totalCents: 990,
}));
const insert = db.raw.prepare(saleRecordInsertStatement("", "finalizada", null, 0).sql);
const ids: string[] = [];
db.raw.transaction(() => {
  for (let i = 0; i < SALES; i++) {
    const at = start + i * 1000;
    const id = newId(at);
    ids.push(id);
    const payload = {
      id,
      lines,
      status: "finalizada",
      cashSessionId: i >= SALES - IN_SESSION ? session.id : "old",
      totalCents: 4950,
      discountCents: 0,
      changeCents: 50,
      completedAt: at,
      payments: [{ method: "dinheiro", amountCents: 5000 }],
    };
    insert.run(...(saleRecordInsertStatement(id, "finalizada", payload, at).params ?? []));
  }
})();
let n = 0;

describe("returns lookup and X/Z totals", () => {
  bench("findSalesForReturn by the 13-character receipt number, 100,000 sales", async () => {
    const id = ids[(n++ * 7919) % SALES];
    await findSalesForReturn(db, "Venda " + id.slice(0, 13));
  });

  bench("cashTotals of a session of 2,000 sales", async () => {
    await cashTotals(db, session);
  });
});
