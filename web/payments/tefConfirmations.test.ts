import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { kvGet, kvKeys, kvPut } from "../data/kv";
import { saleRecordInsertStatement } from "../data/saleRecords";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { parseTefFile, tefFileText, type TefResult } from "../devices/tef";
import { fileTefTransport, leftIn } from "../devices/testing/fakeTefManager";
import { holdTefConfirmation, pendingTefOf, readPendingTef, settleTefConfirmations } from "./tefConfirmations";

let db: NodeLocalDb;
let folder: string;
beforeEach(async () => {
  db = await openTestDb();
  folder = mkdtempSync(join(tmpdir(), "varu-tef-pending-"));
});
afterEach(() => {
  db.close();
  rmSync(folder, { recursive: true, force: true });
});

const folders = () => ({ reqDir: folder, respDir: folder });
const approval = (identificacao: number): TefResult => ({
  aprovada: true,
  identificacao,
  nsu: "000123",
  autorizacao: "A1",
  rede: "REDE",
  bandeira: "VISA",
  mensagem: null,
  comprovante: [],
  campos: { "027-000": "FIN=" + identificacao },
});
const hold = (saleId: string, paymentId: string, identificacao: number) => holdTefConfirmation(db, pendingTefOf(saleId, paymentId, approval(identificacao), folders()));
const recordSale = (id: string) => db.batch([saleRecordInsertStatement(id, "finalizada", { id }, 1)]);
const requestFile = () => {
  const text = leftIn(folder, "IntPos.001");
  return text ? parseTefFile(text) : null;
};
const noPause = () => Promise.resolve();

describe("settleTefConfirmations", () => {
  it("confirms the approval of a recorded sale and forgets it", async () => {
    await hold("venda-1", "pg-1", 500);
    await recordSale("venda-1");
    const settled = await settleTefConfirmations(db, { openTef: fileTefTransport, pause: noPause });
    expect(settled.map((s) => [s.pending.identificacao, s.keep])).toEqual([[500, true]]);
    expect(requestFile()).toMatchObject({ "000-000": "CNF", "001-000": "501", "010-000": "REDE", "012-000": "000123", "027-000": "FIN=500" });
    expect(await readPendingTef(db)).toEqual([]);
  });

  it("undoes the approval of a sale not recorded and takes its payment off the sale in progress in the same write", async () => {
    await hold("venda-2", "pg-2", 600);
    const sale = { id: "venda-2", lines: [], payments: [{ id: "pg-2", method: "debito", amountCents: 1000 }, { id: "pg-3", method: "dinheiro", amountCents: 500 }] };
    await kvPut(db, kvKeys.currentSale, JSON.stringify(sale));
    const undone: string[] = [];
    await settleTefConfirmations(db, { openTef: fileTefTransport, pause: noPause, onUndone: (p) => undone.push(p.paymentId) });
    expect(requestFile()).toMatchObject({ "000-000": "NCN", "001-000": "601" });
    expect((JSON.parse((await kvGet(db, kvKeys.currentSale))!) as { payments: { id: string }[] }).payments.map((p) => p.id)).toEqual(["pg-3"]);
    expect(undone).toEqual(["pg-2"]);
    expect(await readPendingTef(db)).toEqual([]);
  });

  it("does not write again a confirmation the request folder still holds, written before a crash", async () => {
    await hold("venda-3", "pg-4", 700);
    await recordSale("venda-3");
    writeFileSync(join(folder, "IntPos.001"), tefFileText([["000-000", "CNF"], ["001-000", 701]]));
    const transport = fileTefTransport(folders());
    await settleTefConfirmations(db, { openTef: () => transport, pause: noPause });
    expect(transport.calls.filter((c) => c.startsWith("write"))).toEqual([]);
    expect(await readPendingTef(db)).toEqual([]);
  });

  it("never writes over another confirmation the manager has not taken: the approval stays kept", async () => {
    await hold("venda-4", "pg-5", 800);
    writeFileSync(join(folder, "IntPos.001"), tefFileText([["000-000", "NCN"], ["001-000", 42]]));
    const settled = await settleTefConfirmations(db, { openTef: fileTefTransport, pause: noPause, waitMs: 500 });
    expect(settled).toEqual([]);
    expect(requestFile()).toMatchObject({ "000-000": "NCN", "001-000": "42" });
    expect((await readPendingTef(db)).map((p) => p.identificacao)).toEqual([800]);
  });

  it("settles only the approvals asked for, and keeps one whose folder cannot be written", async () => {
    await hold("venda-5", "pg-6", 900);
    await hold("venda-6", "pg-7", 910);
    await holdTefConfirmation(db, pendingTefOf("venda-7", "pg-8", approval(920), { reqDir: join(folder, "nao-existe"), respDir: folder }));
    const settled = await settleTefConfirmations(db, { openTef: fileTefTransport, pause: noPause, which: (p) => p.saleId !== "venda-5" });
    expect(settled.map((s) => s.pending.identificacao)).toEqual([910]);
    expect((await readPendingTef(db)).map((p) => p.identificacao)).toEqual([900, 920]);
  });
});
