import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { kvGet, kvKeys } from "../data/kv";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { openCash } from "../domain/cash";
import { addPayment, type Payment } from "../domain/payments";
import type { Sale } from "../domain/sale";
import { makeLine, makeSale } from "../domain/testing/saleBuilders";
import type { NfceResult } from "../records/cloudRecords";
import { finishSale, type FinishScreen, type FinishSettings } from "./finishSale";

const T0 = 1_780_000_000_000;
const SALE_ID = "0199a3b4-c5d6-7e8f-9a0b-1c2d3e4f5a6b";
const NEXT_ID = "0199a3b4-0000-7000-8000-000000000001";
const cash = (amountCents: number): Payment => ({ method: "dinheiro", amountCents });
const debit = (amountCents: number): Payment => ({ method: "debito", amountCents, card: { brand: "Elo" } });

let db: NodeLocalDb;
let sessionId: string;
beforeEach(async () => {
  db = await openTestDb();
  sessionId = (await openCash(db, { terminalId: "term-1", storeId: "store-1" }, { id: "op1", name: "Ana", role: "operador" }, 0, T0)).id;
});
afterEach(() => db.close());

function paidSale(payments: Payment[], fields: Partial<Sale> = {}): Sale {
  const sale = makeSale([makeLine({ unitPriceCents: 1000 })], { id: SALE_ID, ...fields });
  return payments.reduce((s, p) => addPayment(s, { id: "pay-1", ...p }), sale);
}

const authorised: NfceResult = {
  status: "autorizada",
  numero: 42,
  serie: 1,
  chave: "3526",
  protocolo: "p",
  qrCodeUrl: "q",
  consultaUrl: "c",
  environment: "homologacao",
};

type Log = Array<[string, ...unknown[]]>;

function screenFor(sale: Sale, log: Log, over: Omit<Partial<FinishScreen>, "settings"> & { settings?: Partial<FinishSettings> } = {}): FinishScreen {
  const { settings, ...rest } = over;
  return {
    db,
    sale,
    settings: {
      cashSessionId: sessionId,
      operatorId: "op1",
      terminalId: "term-1",
      storeId: "store-1",
      fidelidade: null,
      fiscal: { mode: "nao_fiscal", environment: "homologacao" },
      printer: { tipo: "rede" },
      receipt: { impressao: "automatica" },
      ...settings,
    },
    now: () => T0 + 1000,
    newId: () => "mov-sale",
    newSale: () => makeSale([], { id: NEXT_ID }),
    settled: () => Promise.resolve(),
    showNextSale: (next) => log.push(["next", next.id]),
    closeDialog: () => log.push(["close"]),
    signalFeedback: (tone) => log.push(["tone", tone]),
    setLastSale: (s) => log.push(["last", s]),
    say: (text, tone) => log.push(tone ? ["say", text, tone] : ["say", text]),
    requestNfce: () => Promise.resolve(authorised),
    nfceTimeoutMs: 50,
    issueContingency: () => Promise.resolve(null),
    printReceipt: (record, options) => log.push(["print", record.id, options.openDrawer, options.nfce?.status ?? null]),
    openDrawer: () => log.push(["drawer"]),
    askPrint: (record, nfce) => log.push(["ask", record.id, nfce?.status ?? null]),
    ...rest,
  };
}

const recorded = () => db.raw.prepare("SELECT id FROM sale_record").all();
const events = () => (db.raw.prepare("SELECT type FROM outbox ORDER BY id").all() as Array<{ type: string }>).map((r) => r.type);

describe("finishSale", () => {
  it("records the sale, stores the next one in the same batch, shows the end of sale, removes the used benefit and prints with the drawer", async () => {
    db.raw
      .prepare("INSERT INTO customer (id, name, name_search, benefits) VALUES (?, ?, ?, ?)")
      .run("c1", "Ana", "ana", JSON.stringify([{ id: "b1" }, { id: "b2" }]));
    const log: Log = [];
    const sale = paidSale([cash(2000)], { customer: { id: "c1", name: "Ana" } as Sale["customer"], beneficio: { id: "b1", descontoCents: 0 } });
    const { text, done } = await finishSale(screenFor(sale, log));
    await done;
    expect(text).toBeNull();
    expect(recorded()).toEqual([{ id: SALE_ID }]);
    expect(events()).toContain("sale.completed");
    expect(events()).toContain("cash.movement");
    expect(JSON.parse((await kvGet(db, kvKeys.currentSale))!).id).toBe(NEXT_ID);
    expect(JSON.parse((db.raw.prepare("SELECT benefits FROM customer").get() as { benefits: string }).benefits)).toEqual([{ id: "b2" }]);
    expect(log).toEqual([
      ["next", NEXT_ID],
      ["close"],
      ["tone", "sucesso"],
      ["last", { totalCents: 1000, changeCents: 1000 }],
      ["say", ""],
      ["print", SALE_ID, true, null],
    ]);
  });

  it("writes nothing and keeps the sale when the batch is refused (a cash session that is not open)", async () => {
    const log: Log = [];
    const { text } = await finishSale(screenFor(paidSale([cash(1000)]), log, { settings: { cashSessionId: "sessao-desconhecida" } }));
    expect(text).toBe("Caixa fechado: abra o caixa para finalizar a venda");
    expect(recorded()).toEqual([]);
    expect(await kvGet(db, kvKeys.currentSale)).toBeNull();
    expect(log).toEqual([]);
  });

  it.each([
    ["unpaid", makeSale([makeLine({ unitPriceCents: 1000 })], { id: SALE_ID }), {}, "Ainda falta pagar"],
    ["no operator", paidSale([cash(1000)]), { operatorId: null }, "Caixa ou operador ausente"],
  ])("refuses a sale %s", async (_name, sale, settings, expected) => {
    const { text } = await finishSale(screenFor(sale as Sale, [], { settings: settings as Partial<FinishSettings> }));
    expect(text).toBe(expected);
    expect(recorded()).toEqual([]);
  });

  it("waits for earlier writes of the sale before its batch, so they cannot bring the recorded sale back", async () => {
    const sale = paidSale([cash(1000)]);
    let release = () => undefined as void;
    const earlier = new Promise<void>((resolve) => (release = resolve)).then(() =>
      db.execute("INSERT INTO kv (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value", [kvKeys.currentSale, JSON.stringify(sale)]),
    );
    const finishing = finishSale(screenFor(sale, [], { settled: () => earlier }));
    release();
    await (
      await finishing
    ).done;
    expect(JSON.parse((await kvGet(db, kvKeys.currentSale))!).id).toBe(NEXT_ID);
  });

  const hang = () => new Promise<NfceResult>(() => undefined);
  it.each<[string, Omit<Partial<FinishScreen>, "settings">, string | null, Array<unknown>]>([
    ["authorised", {}, "NFC-e 42 autorizada", ["print", SALE_ID, false, "autorizada"]],
    [
      "rejected",
      { requestNfce: () => Promise.resolve({ ...authorised, status: "rejeitada", motivo: "NCM inválido" }) },
      "NFC-e não emitida: NCM inválido",
      ["print", SALE_ID, false, null],
    ],
    [
      "hung past its time-out, no kit",
      { requestNfce: hang },
      "Sem conexão: NFC-e pendente, será emitida quando a internet voltar",
      ["print", SALE_ID, false, "pendente"],
    ],
    [
      "unreachable, with a kit",
      {
        requestNfce: () => Promise.reject(new TypeError("Failed to fetch")),
        issueContingency: () => Promise.resolve({ ...authorised, status: "contingencia", numero: 7, protocolo: null }),
      },
      "NFC-e 7 emitida em contingência: será transmitida quando a internet voltar",
      ["print", SALE_ID, false, "contingencia"],
    ],
    [
      "unreachable, contingency fails",
      { requestNfce: () => Promise.reject(new Error("x")), issueContingency: () => Promise.reject(new Error("kit vencido")) },
      "NFC-e não emitida em contingência: kit vencido",
      ["print", SALE_ID, false, null],
    ],
  ])("NFC-e %s", async (_name, over, message, print) => {
    const log: Log = [];
    const { done } = await finishSale(screenFor(paidSale([debit(1000)]), log, { ...over, settings: { fiscal: { mode: "nfce", environment: "homologacao" } } }));
    await done;
    const said = log.filter((e) => e[0] === "say" && e[1] !== "").map((e) => e[1]);
    expect(said).toEqual([message]);
    expect(log.at(-1)).toEqual(print);
    expect(recorded()).toEqual([{ id: SALE_ID }]);
  });

  it("cancels the cloud's request at the limit, issues in contingency with the audit of the unanswered sale, and a late answer changes nothing", async () => {
    const log: Log = [];
    let signal: AbortSignal | null = null;
    let answerLate = (_: NfceResult) => undefined as void;
    const contingency: NfceResult = { ...authorised, status: "contingencia", numero: 7, chave: "3".repeat(44), protocolo: null };
    const { done } = await finishSale(
      screenFor(paidSale([debit(1000)]), log, {
        settings: { fiscal: { mode: "nfce", environment: "homologacao" } },
        requestNfce: (_record, given) => {
          signal = given;
          return new Promise<NfceResult>((resolve) => (answerLate = resolve));
        },
        issueContingency: async (_record, alsoWrite) => {
          await db.batch([
            {
              sql: "INSERT INTO outbox (id, type, payload, created_at) VALUES ('c7', 'nfce.contingencia', ?, 1)",
              params: [JSON.stringify({ saleId: SALE_ID, chave: contingency.chave })],
            },
            ...alsoWrite(contingency),
          ]);
          return contingency;
        },
      }),
    );
    await done;
    expect(signal!.aborted).toBe(true);
    answerLate({ ...authorised, chave: "4".repeat(44) });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(log.at(-1)).toEqual(["print", SALE_ID, false, "contingencia"]);
    expect(JSON.parse((await kvGet(db, kvKeys.lastNfce))!)).toEqual({ saleId: SALE_ID, nfce: contingency });
    const audits = (db.raw.prepare("SELECT payload FROM outbox WHERE type = 'audit.event'").all() as Array<{ payload: string }>).map(
      (r) => JSON.parse(r.payload) as Record<string, unknown>,
    );
    expect(audits).toEqual([
      expect.objectContaining({
        action: "nfce.contingencia_apos_limite",
        actorId: "op1",
        entityType: "sale",
        entityId: SALE_ID,
        data: { saleId: SALE_ID, chaveContingencia: contingency.chave, serie: 1, numero: 7, chaveNuvem: null, limiteMs: 50 },
      }),
    ]);
  });

  it.each<[string, Omit<Partial<FinishScreen>, "settings">, string | null]>([
    ["authorised", {}, "autorizada"],
    ["pending without a kit after the limit", { requestNfce: () => new Promise<NfceResult>(() => undefined) }, "pendente"],
    ["rejected", { requestNfce: () => Promise.resolve({ ...authorised, status: "rejeitada", motivo: "x" }) }, null],
  ])("keeps for the reprint only the outcome the receipt carries: %s", async (_name, over, kept) => {
    await (
      await finishSale(screenFor(paidSale([debit(1000)]), [], { ...over, settings: { fiscal: { mode: "nfce", environment: "homologacao" } } }))
    ).done;
    const text = await kvGet(db, kvKeys.lastNfce);
    expect(text ? (JSON.parse(text) as { nfce: NfceResult }).nfce.status : null).toBe(kept);
  });

  it.each<[string, Partial<FinishSettings>, Array<unknown>]>([
    ["asks after opening the drawer", { receipt: { impressao: "perguntar" } }, [["drawer"], ["ask", SALE_ID, null]]],
    ["only opens the drawer", { receipt: { impressao: "nunca" } }, [["drawer"]]],
    ["does nothing without a printer", { printer: { tipo: "nenhuma" } }, []],
  ])("a cash sale %s", async (_name, settings, tail) => {
    const log: Log = [];
    await (
      await finishSale(screenFor(paidSale([cash(1000)]), log, { settings }))
    ).done;
    expect(log.slice(5)).toEqual(tail);
  });

  it.each([
    { name: "settles a redemption with the programme switched off", ativo: false, customer: true, expected: { ganhos: 0, saldo: 20 } },
    { name: "leaves a sale without a registered customer alone", ativo: true, customer: false, expected: undefined },
  ])("$name", async ({ ativo, customer, expected }) => {
    db.raw.prepare("INSERT INTO customer (id, name, name_search, loyalty_points) VALUES ('c1', 'Ana', 'ana', 120)").run();
    const fidelidade = {
      ativo,
      modo: "pontos",
      centsPorPonto: 100,
      cashbackPct: 0,
      validadeDias: null,
      faixas: [],
      minResgateCents: 0,
      avisarWhatsApp: false,
    } as const;
    const sale = paidSale([cash(1000)], {
      lines: [makeLine({ unitPriceCents: 700 })],
      customer: (customer ? { id: "c1", name: "Ana" } : { id: null, name: null, document: "52998224725" }) as Sale["customer"],
      fidelidade: customer ? { resgate: { pontos: 100, descontoCents: 0 } } : undefined,
    });
    await (
      await finishSale(screenFor(sale, [], { settings: { fidelidade } }))
    ).done;
    const payload = JSON.parse((db.raw.prepare("SELECT payload FROM sale_record").get() as { payload: string }).payload) as Sale;
    expect(payload.fidelidade?.saldo === undefined ? undefined : { ganhos: payload.fidelidade.ganhos, saldo: payload.fidelidade.saldo }).toEqual(expected);
  });

  it("records the loyalty figures: 120 points, 100 redeemed, 7 earned gives 27", async () => {
    db.raw.prepare("INSERT INTO customer (id, name, name_search, loyalty_points) VALUES ('c1', 'Ana', 'ana', 120)").run();
    const fidelidade = {
      ativo: true,
      modo: "pontos",
      centsPorPonto: 100,
      cashbackPct: 0,
      validadeDias: null,
      faixas: [],
      minResgateCents: 0,
      avisarWhatsApp: false,
    } as const;
    const sale = paidSale([cash(1000)], {
      lines: [makeLine({ unitPriceCents: 700 })],
      customer: { id: "c1", name: "Ana" } as Sale["customer"],
      fidelidade: { resgate: { pontos: 100, descontoCents: 0 } },
    });
    const log: Log = [];
    await (
      await finishSale(screenFor(sale, log, { settings: { fidelidade } }))
    ).done;
    const payload = JSON.parse((db.raw.prepare("SELECT payload FROM sale_record").get() as { payload: string }).payload) as Sale;
    expect(payload.fidelidade).toMatchObject({ ganhos: 7, saldo: 27, modo: "pontos" });
    expect(log.find((e) => e[0] === "last")).toEqual(["last", { totalCents: 700, changeCents: 300, fidelidade: "+7 pontos · saldo 27 pontos" }]);
  });
});
