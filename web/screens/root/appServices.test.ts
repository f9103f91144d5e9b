// The root's synchronisation service against the development cloud, in-process: each
// outcome of a cycle and the status line it leaves.
import { afterEach, describe, expect, it } from "vitest";
import { DevCloud, devCloudFetch } from "../../../tools/devcloud";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { outboxStatement } from "../../data/outbox";
import { pairTerminal } from "../../sync/pairing";
import { appServices } from "./appServices";

let db: NodeLocalDb | undefined;
afterEach(() => db?.close());

async function pairedRegister(cloud: DevCloud) {
  db = await openTestDb();
  const fetch = devCloudFetch(cloud);
  await pairTerminal({ db, fetch, serverUrl: "https://nuvem.test", code: "ABCD-2345" });
  return { db, fetch };
}

const events = (n: number) => Array.from({ length: n }, (_, i) => outboxStatement("sale.completed", { id: `venda-${i}` }, 1_780_000_000_000 + i));

describe("synchronisation status lines", () => {
  it.each<[string, number, (cloud: DevCloud, outboxIds: string[]) => void, RegExp]>([
    ["nothing to send", 0, () => undefined, /^Sincronizado: 0 evento\(s\) enviados, \d+ produto\(s\) atualizados$/],
    ["events all taken", 3, () => undefined, /^Sincronizado: 3 evento\(s\) enviados, \d+ produto\(s\) atualizados$/],
    [
      "one event refused",
      3,
      (cloud, outboxIds) => cloud.events.rejectId(outboxIds[1], "venda desconhecida"),
      /^Sincronizado: 2 evento\(s\) enviados, \d+ produto\(s\) atualizados · 1 recusado\(s\) pelo servidor$/,
    ],
    [
      "part of a batch taken",
      3,
      (cloud) => (cloud.events.answerLimit = 1),
      /^Sincronizado: 1 evento\(s\) enviados, \d+ produto\(s\) atualizados · 2 evento\(s\) aguardando envio$/,
    ],
  ])("%s", async (_case, count, script, expected) => {
    const cloud = new DevCloud({ products: 20, pinIterations: 1000, pairingCode: "ABCD-2345" });
    const { db, fetch } = await pairedRegister(cloud);
    if (count > 0) await db.batch(events(count));
    script(
      cloud,
      (db.raw.prepare("SELECT id FROM outbox ORDER BY id").all() as { id: string }[]).map((row) => row.id),
    );
    expect(await appServices.synchronise({ db, fetch })).toMatch(expected);
  });

  it.each([
    [0, "Sem conexão com o servidor; usando dados locais · 0 evento(s) aguardando envio"],
    [4, "Sem conexão com o servidor; usando dados locais · 4 evento(s) aguardando envio"],
  ])("offline with %i unsent events", async (count, expected) => {
    const cloud = new DevCloud({ products: 5, pinIterations: 1000, pairingCode: "ABCD-2345" });
    const { db } = await pairedRegister(cloud);
    if (count > 0) await db.batch(events(count));
    const offline: typeof fetch = () => Promise.reject(new TypeError("Failed to fetch"));
    expect(await appServices.synchronise({ db, fetch: offline })).toBe(expected);
  });

  it("marks the register revoked on a 401", async () => {
    const cloud = new DevCloud({ products: 5, pinIterations: 1000, pairingCode: "ABCD-2345" });
    const { db, fetch } = await pairedRegister(cloud);
    for (const terminal of cloud.terminals.values()) cloud.revoke(terminal.id);
    expect(await appServices.synchronise({ db, fetch })).toBe("Caixa revogado no painel: termine a venda em andamento");
    expect(db.raw.prepare("SELECT value FROM kv WHERE key = 'revoked'").get()).toEqual({ value: "1" });
  });
});
