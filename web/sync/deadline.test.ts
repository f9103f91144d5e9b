// Cloud requests against a loopback cloud that holds them open or trickles their
// bodies: every call ends, and a synchronisation cycle says why.
import { afterEach, describe, expect, it } from "vitest";
import { outboxStatement } from "../data/outbox";
import { pairTerminal } from "./pairing";
import { runSyncCycle, syncStatusText } from "./cycle";
import { checkForUpdate } from "./update";
import { pushEvents } from "./push";
import { requestNfce } from "./fiscalApi";
import { registerPairedWith, startMisbehavingCloud, type Misbehaviour } from "./testing/misbehavingCloud";

const limits = { answerMs: 150, wholeMs: 400 };

let closers: (() => unknown)[] = [];
afterEach(async () => {
  for (const close of closers.reverse()) await close();
  closers = [];
});

async function cloudWhere(events: Misbehaviour, catalog: Misbehaviour, other: Misbehaviour = { kind: "hold" }) {
  const cloud = await startMisbehavingCloud((path) => (path.endsWith("/events") ? events : path.endsWith("/catalog") ? catalog : other));
  closers.push(() => cloud.close());
  const register = await registerPairedWith(cloud.url, limits);
  closers.push(() => register.db.close());
  await register.db.batch([outboxStatement("audit.event", { a: 1 }, 5)]);
  return { cloud, ...register };
}

describe("cloud requests that never end", () => {
  it.each([
    { what: "a held catalogue request", catalog: { kind: "hold" } as Misbehaviour },
    { what: "a catalogue body that never ends", catalog: { kind: "trickle" } as Misbehaviour },
  ])("a cycle with $what ends, and the status line says the server did not answer in time", async ({ catalog }) => {
    const { context } = await cloudWhere({ kind: "json", body: { acked: [], rejected: [] } }, catalog);
    const result = await runSyncCycle(context);
    expect(result).toMatchObject({ ok: false, revoked: false, pending: 1, error: { name: "TimeoutError" } });
    expect(syncStatusText(result)).toBe("Servidor não respondeu a tempo; usando dados locais · 1 evento(s) aguardando envio");
  });

  it.each([{ kind: "hold" }, { kind: "trickle" }] as Misbehaviour[])("a push held by the cloud (%j) ends quietly with its events unsent", async (events) => {
    const { context } = await cloudWhere(events, { kind: "hold" });
    await expect(pushEvents(context)).resolves.toMatchObject({ sent: 0, rejected: [], pending: 1, sendFailure: { name: "TimeoutError" } });
  });

  it.each([
    ["the update query", (context: Parameters<typeof checkForUpdate>[0]) => checkForUpdate(context)],
    ["the NFC-e request", (context: Parameters<typeof checkForUpdate>[0]) => requestNfce(context, { id: "v1" })],
  ])("%s fails with a time-out when held or trickled", async (_what, call) => {
    for (const behaviour of [{ kind: "hold" }, { kind: "trickle" }] as Misbehaviour[]) {
      const { context } = await cloudWhere(behaviour, behaviour, behaviour);
      await expect(call(context)).rejects.toMatchObject({ name: "TimeoutError" });
    }
  });

  it("pairing with a cloud that trickles its answer fails with a time-out and stores nothing", async () => {
    const { context, db, cloud: paired } = await cloudWhere({ kind: "hold" }, { kind: "hold" });
    const cloud = await startMisbehavingCloud(() => ({ kind: "trickle" }));
    closers.push(() => cloud.close());
    await expect(pairTerminal({ ...context, serverUrl: cloud.url, code: "ABCD-2345" })).rejects.toMatchObject({ name: "TimeoutError" });
    expect(await db.select("SELECT value FROM kv WHERE key = 'server_url'")).toEqual([{ value: paired.url }]);
  });
});
