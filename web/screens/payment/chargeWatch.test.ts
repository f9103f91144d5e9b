import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { kvKeys, kvPut } from "../../data/kv";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import type { Payment } from "../../domain/payments";
import { readOrphanCharges } from "../../payments/orphanCharges";
import { keepWatching } from "./chargeWatch";

let db: NodeLocalDb;
beforeEach(async () => {
  db = await openTestDb();
  await kvPut(db, kvKeys.terminalId, "t-1");
  await kvPut(db, kvKeys.storeId, "s-1");
});
afterEach(() => db.close());

const paid: Payment = { method: "pix", amountCents: 1250, pix: { keyId: "gateway", key: "devcloud", txid: "pix_9", brCode: "x", status: "confirmado", confirmedBy: "op-1" } };

async function watchPaid(chargeId: string, open: string, onAdd: (payment: Payment) => Promise<string | null>) {
  await kvPut(db, kvKeys.currentSale, JSON.stringify({ id: open, lines: [] }));
  keepWatching<{ status: string }>({
    key: chargeId,
    saleId: "venda-1",
    db,
    poll: async () => ({ status: "paga" }),
    outcome: () => paid,
    amountCents: 1250,
    method: "pix",
    provider: "devcloud",
    operatorId: "op-1",
    onAdd,
    everyMs: 1,
  });
}

const audits = () =>
  (db.raw.prepare("SELECT payload FROM outbox WHERE type = 'audit.event'").all() as Array<{ payload: string }>).map((r) => JSON.parse(r.payload) as Record<string, unknown>);

describe("keepWatching", () => {
  it.each([
    { name: "after its sale ended", chargeId: "pix_1", open: "venda-2", refusal: null, why: "venda encerrada" },
    { name: "refused by its sale", chargeId: "pix_2", open: "venda-1", refusal: "Pagamento acima do que falta", why: "Pagamento acima do que falta" },
  ])("writes a charge paid $name to kv and the outbox", async ({ chargeId, open, refusal, why }) => {
    const onAdd = vi.fn(async () => refusal);
    await watchPaid(chargeId, open, onAdd);
    await vi.waitFor(async () => expect(await readOrphanCharges(db)).toHaveLength(1));
    expect(onAdd).toHaveBeenCalledTimes(open === "venda-1" ? 1 : 0);
    expect(await readOrphanCharges(db)).toEqual([
      { chargeId, saleId: "venda-1", amountCents: 1250, method: "pix", provider: "devcloud", why, operatorId: "op-1", at: expect.any(Number) },
    ]);
    expect(audits()).toEqual([
      expect.objectContaining({
        action: "cobranca.paga_sem_venda",
        actorId: "op-1",
        terminalId: "t-1",
        storeId: "s-1",
        entityType: "sale",
        entityId: "venda-1",
        data: { chargeId, saleId: "venda-1", amountCents: 1250, method: "pix", provider: "devcloud", motivo: why },
      }),
    ]);
  });

  it("adds a charge paid while its sale is open, writing nothing else", async () => {
    const onAdd = vi.fn(async () => null);
    await watchPaid("pix_3", "venda-1", onAdd);
    await vi.waitFor(() => expect(onAdd).toHaveBeenCalledWith(paid));
    expect(await readOrphanCharges(db)).toEqual([]);
    expect(audits()).toEqual([]);
  });
});
