// @vitest-environment jsdom
import { cleanup, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { cloudChargePeers } from "../../checkout/carry";
import { kvSaleHolder, requestCharge } from "../../checkout/charges";
import { readPendingCharges, type ChargeIntent } from "../../data/chargeStore";
import { kvGet, kvKeys, kvPut } from "../../data/kv";
import type { Operator } from "../../records/operators";
import type { Sale } from "../../domain/sale";
import { makeLine, makeSale } from "../../domain/testing/saleBuilders";
import { pairedHarness, type Harness } from "../../sync/testing/cloudHarness";
import { codeField, saleSession, showSaleScreen } from "../testing/saleScreenSetup";

const ana: Operator = { id: "op1", name: "Ana", role: "operador" };
const T0 = new Date(2026, 11, 17, 10, 0).getTime();
let h: Harness;

afterEach(async () => {
  cleanup();
  await h?.close();
});

function intent(key: string, saleId: string, amountCents: number): ChargeIntent {
  return { key, kind: "pix", saleId, method: "pix", amountCents, installments: 1, row: null, operatorId: "op1", chargeId: null, provider: null, at: T0 };
}

describe("the sale screen's passes over the charges", () => {
  it("add both gateway charges a redrawn payment dialog left waiting on the open sale, once each, when they are paid", { timeout: 20000 }, async () => {
    h = await pairedHarness("in-process");
    const sale = makeSale([makeLine({ unitPriceCents: 2000 })], { id: "venda-1" });
    await kvPut(h.db, kvKeys.currentSale, JSON.stringify(sale));
    h.cloud.charges.pixScript = { outcome: null, afterPolls: 1 };
    // Two dialogs, one after the other (the screen redrawn in between), each left its charge waiting.
    const deps = {
      db: h.db,
      peers: cloudChargePeers(h.context),
      holder: kvSaleHolder(
        h.db,
        () => "x",
        () => T0,
      ),
      now: () => T0,
    };
    const first = await requestCharge(deps, intent("k1", "venda-1", 1000));
    const second = await requestCharge(deps, intent("k2", "venda-1", 1000));
    showSaleScreen(h.db, saleSession(ana), { now: () => new Date(T0), openScaleTransport: () => null, fetch: h.context.fetch });
    await codeField();
    for (const charge of [first, second]) h.cloud.charges.settlePix(h.cloud.charges.pix.get(charge.id)!, "paga");
    await waitFor(async () => expect(await readPendingCharges(h.db)).toEqual([]), { timeout: 10000 });
    const kept = JSON.parse((await kvGet(h.db, kvKeys.currentSale))!) as Sale;
    expect(kept.payments?.map((p) => p.pix?.chargeId).sort()).toEqual([first.id, second.id].sort());
  });
});
