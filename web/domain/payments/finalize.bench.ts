// Time to finalise a 50-line sale: statements built and committed as one
// transaction on a SQLite file (better-sqlite3, the engine the host embeds).
//   npx vitest bench --run web/domain/payments
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { bench, describe } from "vitest";

import { newId } from "../../data/ids";
import { voucherInsertStatement } from "../../data/returnStore";
import { openTestDb } from "../../data/testing/nodeLocalDb";
import { findVoucher } from "../../data/voucherStore";
import { openCash } from "../cash";
import { addItem, newSale, type Sale } from "../sale";
import { addPayment } from "./addPayment";
import { amountMissing } from "./amounts";
import type { Payment } from "../../records/payment";
import { finalizeSaleStatements } from "./finalize";

const db = await openTestDb(path.join(mkdtempSync(path.join(tmpdir(), "varu-bench-")), "varu-pdv.db"));
const operator = { id: "op1", name: "Ana", role: "operador" };
const context = { terminalId: "term-1", storeId: "store-1" };
const session = await openCash(db, context, operator, 10000, Date.now());
await db.batch([voucherInsertStatement({ code: "VALE-ABC234", balanceCents: 100_000_000, expiresAt: Date.now() + 86_400_000, customerId: null })]);

async function fiftyLineSale(): Promise<Sale> {
  let sale = newSale(newId());
  for (let i = 0; i < 50; i++) {
    sale = addItem(
      sale,
      {
        productId: `p${i}`,
        name: `Produto de teste número ${i}`,
        unit: i % 5 === 0 ? "KG" : "UN",
        unitPriceCents: 199 + i * 37,
        quantity: i % 5 === 0 ? 0.735 : 1 + (i % 3),
      },
      newId(),
    );
  }
  const vale: Payment = { method: "vale", amountCents: 1500, vale: { code: "VALE-ABC234" } };
  sale = addPayment(sale, { id: newId(), ...vale }, { now: Date.now(), voucher: await findVoucher(db, "VALE-ABC234") });
  sale = addPayment(sale, { id: newId(), method: "debito", amountCents: 5000, card: { brand: "Visa" } });
  return addPayment(sale, { id: newId(), method: "dinheiro", amountCents: amountMissing(sale) + 1000 });
}

const sale = await fiftyLineSale();

describe("finalisation", () => {
  bench("50-line sale: statements built and committed", async () => {
    const at = Date.now();
    const statements = finalizeSaleStatements(
      { ...sale, id: newId(at) },
      { cashMovementId: newId(), operatorId: operator.id, terminalId: context.terminalId, storeId: context.storeId, cashSessionId: session.id, at },
    );
    await db.batch(statements);
  });
});
