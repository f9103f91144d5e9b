// Time to issue a contingency NFC-e for a 50-line sale: numbering and product
// reads, fiscal data, canonical XML, RSA-SHA1 signature, QR code and the batch
// of number and outbox event on a SQLite file.
//   npx vitest bench --run web/fiscal
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, bench, describe } from "vitest";

import { openTestDb } from "../data/testing/nodeLocalDb";
import { buildContingencyNfce, issueContingencyNfce } from "./nfceContingency";
import { finalised, line, makeTestSigner, testKit } from "./testing/nfceTestKit";

const signer = await makeTestSigner();
afterAll(() => signer.dispose());
const db = await openTestDb(path.join(mkdtempSync(path.join(tmpdir(), "varu-bench-")), "varu-pdv.db"));
const kit = testKit(signer);
await db.execute("INSERT INTO kv (key, value) VALUES ('contingency_kit', ?)", [JSON.stringify(kit)]);

const lines = Array.from({ length: 50 }, (_, i) =>
  line({ productId: `p${i}`, name: `Produto de teste número ${i}`, unitPriceCents: 199 + i * 37, quantity: 1 + (i % 3) }),
);
const products = new Map(lines.map((l, n) => [l.productId, { ncm: "19059090", cest: n % 4 === 0 ? "0300700" : null, internalCode: null }]));
await db.batch(
  lines.map((l) => ({
    sql: "INSERT INTO product (id, name, name_search, price_cents, unit, ncm, cest, active, updated_at) VALUES (?, ?, ?, ?, 'UN', '19059090', ?, 1, 1)",
    params: [l.productId, l.name, l.name, l.unitPriceCents, products.get(l.productId)!.cest],
  })),
);
const total = lines.reduce((sum, l) => sum + l.totalCents, 0);
const sale = finalised(lines, [{ method: "dinheiro", amountCents: total }]);

describe("contingency NFC-e, 50 lines", () => {
  bench("document built and signed (no database)", async () => {
    await buildContingencyNfce(kit, { sale, products, numero: 1, now: Date.now() });
  });
  bench("issued: read, built, signed and written in one batch", async () => {
    await issueContingencyNfce(db, sale);
  });
});
