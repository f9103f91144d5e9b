import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { readPendingNfce, readRememberedNfce } from "../data/fiscalStore";
import type { Statement } from "../data/localDb";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { openCash } from "../domain/cash";
import { addPayment, finalizeSaleStatements } from "../domain/payments";
import type { Sale } from "../domain/sale";
import { makeLine, makeSale } from "../domain/testing/saleBuilders";
import { finishStatements } from "./finishSale";
import type { NfceResult } from "../records/cloudRecords";
import { carryFiscalDocuments, issueFiscalDocument, NFCE_NO_CONNECTION, type FiscalDeps } from "./fiscalDocument";

const T0 = 1_780_000_000_000;
let db: NodeLocalDb;
let sessionId: string;
beforeEach(async () => {
  db = await openTestDb();
  sessionId = (await openCash(db, { terminalId: "term-1", storeId: "store-1" }, { id: "op1", name: "Ana", role: "operador" }, 0, T0)).id;
});
afterEach(() => db.close());

/** Records a paid sale with its fiscal document due, as the finishing batch does, and stops there (the register died). */
async function recordedWithoutDocument(id: string, at: number): Promise<Sale> {
  const sale = addPayment(makeSale([makeLine({ unitPriceCents: 1000 })], { id }), {
    id: "pay-" + id,
    method: "debito",
    amountCents: 1000,
    card: { brand: "Elo" },
  });
  const recorded = finalizeSaleStatements(sale, {
    cashSessionId: sessionId,
    operatorId: "op1",
    terminalId: "term-1",
    storeId: "store-1",
    at,
    cashMovementId: "mov-" + id,
  });
  await db.batch(finishStatements(sale, recorded, makeSale([], { id: "next-" + id }), at));
  return JSON.parse(String(recorded.find((s) => s.sql.startsWith("INSERT INTO sale_record"))!.params![2])) as Sale;
}

/** The cloud as the register sees it: one document per sale id, however often it is asked. */
function cloud() {
  const documents = new Map<string, NfceResult>();
  const asked: string[] = [];
  let up = true;
  return {
    asked,
    documents,
    down: () => (up = false),
    upAgain: () => (up = true),
    requestNfce: (record: Sale): Promise<NfceResult> => {
      asked.push(record.id);
      if (!up) return Promise.reject(new TypeError("Failed to fetch"));
      let known = documents.get(record.id);
      if (!known) {
        const numero = documents.size + 1;
        known = {
          status: "autorizada",
          numero,
          serie: 1,
          chave: String(numero).padStart(44, "3"),
          protocolo: "135",
          qrCodeUrl: "q",
          consultaUrl: "c",
          environment: "homologacao",
        };
        documents.set(record.id, known);
      }
      return Promise.resolve(known);
    },
  };
}

/** A contingency issue written as the real one writes it: its outbox event and the caller's statements in one batch. */
function contingencyKit(present: boolean) {
  let numero = 900;
  return async (record: Sale, alsoWrite: (nfce: NfceResult) => Statement[]): Promise<NfceResult | null> => {
    if (!present) return null;
    numero++;
    const nfce: NfceResult = {
      status: "contingencia",
      numero,
      serie: 9,
      chave: String(numero).padStart(44, "9"),
      protocolo: null,
      qrCodeUrl: "q9",
      consultaUrl: "c9",
      environment: "homologacao",
    };
    const event = {
      sql: "INSERT INTO outbox (id, type, payload, created_at) VALUES (?, 'nfce.contingencia', ?, 1)",
      params: ["ev-" + numero, JSON.stringify({ saleId: record.id, chave: nfce.chave })],
    };
    await db.batch([event, ...alsoWrite(nfce)]);
    return nfce;
  };
}

function deps(over: Partial<FiscalDeps>): FiscalDeps {
  return {
    db,
    requestNfce: () => Promise.reject(new Error("sem nuvem")),
    limitMs: 50,
    issueContingency: contingencyKit(false),
    environment: "homologacao",
    now: () => T0 + 5000,
    actor: { operatorId: "op1", terminalId: "term-1", storeId: "store-1" },
    ...over,
  };
}

const contingencyEvents = () =>
  (db.raw.prepare("SELECT payload FROM outbox WHERE type = 'nfce.contingencia' ORDER BY id").all() as Array<{ payload: string }>).map(
    (r) => JSON.parse(r.payload) as { saleId: string; chave: string },
  );
const pendingIds = async () => (await readPendingNfce(db)).map((p) => p.saleId);

describe("the fiscal document of a recorded sale", () => {
  it("is due from the batch that records the sale, and a later pass asks the cloud by the sale's id: the document it already made, never a second", async () => {
    const record = await recordedWithoutDocument("venda-a", T0);
    expect(await pendingIds()).toEqual(["venda-a"]);
    const peer = cloud();
    // The cloud made the document before the register died, and answers it again.
    await peer.requestNfce(record);
    expect(await carryFiscalDocuments(deps({ requestNfce: peer.requestNfce }))).toBe(1);
    expect(peer.documents.size).toBe(1);
    expect(await readRememberedNfce(db, "venda-a")).toEqual(peer.documents.get("venda-a"));
    expect(await pendingIds()).toEqual([]);
    expect(await carryFiscalDocuments(deps({ requestNfce: peer.requestNfce }))).toBe(0);
    expect(peer.asked).toEqual(["venda-a", "venda-a"]);
  });

  it.each([["down"], ["hanging past the limit"]])(
    "with the cloud %s and a kit, is issued in contingency in the batch that settles it; the pass goes straight to contingency for the rest",
    async (name) => {
      await recordedWithoutDocument("venda-a", T0);
      await recordedWithoutDocument("venda-b", T0 + 1);
      const peer = cloud();
      peer.down();
      const hang = () => new Promise<NfceResult>(() => undefined);
      const asked: string[] = [];
      const requestNfce = name === "down" ? peer.requestNfce : (record: Sale) => (asked.push(record.id), hang());
      expect(await carryFiscalDocuments(deps({ requestNfce, issueContingency: contingencyKit(true) }))).toBe(2);
      expect(name === "down" ? peer.asked : asked).toEqual(["venda-a"]);
      const events = contingencyEvents();
      expect(events.map((e) => e.saleId)).toEqual(["venda-a", "venda-b"]);
      // Only the newest sale's document is kept for the reprint.
      expect(await readRememberedNfce(db, "venda-a")).toBeNull();
      expect((await readRememberedNfce(db, "venda-b"))?.chave).toBe(events[1].chave);
      expect(await pendingIds()).toEqual([]);
      const audits = db.raw.prepare("SELECT count(*) AS n FROM outbox WHERE type = 'audit.event'").get() as { n: number };
      expect(audits.n).toBe(name === "down" ? 0 : 1);
    },
  );

  it("without an answer or a kit stays due, with the pending outcome for the receipt, until a later pass reaches the cloud", async () => {
    const record = await recordedWithoutDocument("venda-a", T0);
    const peer = cloud();
    peer.down();
    const outcome = await issueFiscalDocument(deps({ requestNfce: peer.requestNfce }), record);
    expect(outcome).toEqual({ nfce: expect.objectContaining({ status: "pendente", numero: 0 }), text: NFCE_NO_CONNECTION });
    expect((await readRememberedNfce(db, "venda-a"))?.status).toBe("pendente");
    expect(await pendingIds()).toEqual(["venda-a"]);
    peer.upAgain();
    expect(await carryFiscalDocuments(deps({ requestNfce: peer.requestNfce }))).toBe(1);
    expect(await readRememberedNfce(db, "venda-a")).toEqual(peer.documents.get("venda-a"));
    expect(contingencyEvents()).toEqual([]);
  });

  it("is issued once when a synchronisation pass meets the finishing still waiting for the cloud, and the other way round", async () => {
    const record = await recordedWithoutDocument("venda-a", T0);
    const peer = cloud();
    let answer = () => undefined as void;
    const waiting: string[] = [];
    const slow = (sale: Sale) => (waiting.push(sale.id), new Promise<NfceResult>((resolve) => (answer = () => void peer.requestNfce(sale).then(resolve))));
    const finishing = issueFiscalDocument(deps({ requestNfce: slow, limitMs: 10_000, issueContingency: contingencyKit(true) }), record);
    expect(await carryFiscalDocuments(deps({ requestNfce: peer.requestNfce, issueContingency: contingencyKit(true) }))).toBe(0);
    answer();
    expect((await finishing).nfce?.status).toBe("autorizada");

    // A pass that took the sale first gives the finishing its outcome, message included.
    const later = await recordedWithoutDocument("venda-b", T0 + 1);
    const passing = carryFiscalDocuments(deps({ requestNfce: slow, limitMs: 10_000 }));
    await vi.waitFor(() => expect(waiting).toEqual(["venda-a", "venda-b"]));
    const finishingLate = issueFiscalDocument(deps({ requestNfce: peer.requestNfce }), later);
    answer();
    expect(await passing).toBe(1);
    expect(await finishingLate).toEqual({ nfce: peer.documents.get("venda-b"), text: `NFC-e ${peer.documents.get("venda-b")!.numero} autorizada` });
    expect(peer.asked).toEqual(["venda-a", "venda-b"]);
    expect(contingencyEvents()).toEqual([]);
    expect(await pendingIds()).toEqual([]);
  });

  it.each<[string, NfceResult["status"], string[]]>([
    ["a refusal ends it", "rejeitada", []],
    ["an error of the authority leaves it due", "erro", ["venda-a"]],
  ])("%s", async (_name, status, left) => {
    const record = await recordedWithoutDocument("venda-a", T0);
    const refused = () =>
      Promise.resolve<NfceResult>({
        status,
        numero: 0,
        serie: 1,
        chave: "",
        protocolo: null,
        qrCodeUrl: null,
        consultaUrl: null,
        environment: "homologacao",
        motivo: "NCM inválido",
      });
    expect(await issueFiscalDocument(deps({ requestNfce: refused }), record)).toEqual({ nfce: null, text: "NFC-e não emitida: NCM inválido", tone: "erro" });
    expect(await pendingIds()).toEqual(left);
  });
});
