import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { putComandaStatement } from "../../data/comandaStore";
import { kvGet, kvKeys, kvPut } from "../../data/kv";
import type { LocalDb } from "../../data/localDb";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { openCash, readOpenCashSession } from "../../domain/cash";
import { holdSale } from "../../domain/heldSales";
import { addPayment, finalizeSaleStatements } from "../../domain/payments";
import type { Sale } from "../../domain/sale";
import { makeLine, makeSale } from "../../domain/testing/saleBuilders";
import type { NfceResult } from "../../records/cloudRecords";
import { readEscPos } from "../../devices/printing/testing/escposReader";
import { cashMenuEntries, menuAction, menuRunner } from "./cashMenu";
import type { CashMenuContext, CashMenuDialog, CashMenuSession } from "./cashMenuContext";
import { recordCashMovementFromScreen } from "./cashMovementEntry";
import { NOTHING_TO_REPRINT } from "./lastReceipt";
import { rememberNfceStatement } from "../../data/fiscalStore";
import { ALL_CANCELLED_REASON, SALE_IN_PROGRESS, zClosingRunner, zNotice } from "./zClosing";

const T0 = 1_780_000_000_000;
const operator = { id: "op1", name: "Ana", role: "operador" };
const ids = { terminalId: "term-1", storeId: "store-1" };
const NBSP = "\u00a0";

let db: NodeLocalDb;
beforeEach(async () => {
  db = await openTestDb();
});
afterEach(() => db.close());

/** A context over the test database that records what the screen was asked to do. */
function context(options: { sale?: Sale; session?: Partial<CashMenuSession>; db?: LocalDb } = {}) {
  let sale: Sale | null = options.sale ?? makeSale();
  let clock = T0 + 60_000;
  const seen = {
    dialogs: [] as CashMenuDialog[],
    closed: 0,
    said: [] as [string, string | undefined][],
    sounds: [] as string[],
    receipts: [] as { record: Sale; nfce: NfceResult | null; openDrawer: boolean; successText: string | null }[],
    jobs: [] as Uint8Array[],
    zClosed: [] as boolean[],
    shown: [] as Sale[],
  };
  const ctx: CashMenuContext = {
    db: options.db ?? db,
    session: () => ({ operator, ...ids, terminalName: "Caixa 1", printer: { tipo: "rede", largura: 80, host: "127.0.0.1" }, ...options.session }),
    sale: () => sale,
    updateSale: (change) => {
      sale = change(sale!);
      return true;
    },
    showSale: (next) => {
      sale = next;
      seen.shown.push(next);
    },
    newSale: () => makeSale([], { id: "fresh" }),
    settled: async () => undefined,
    say: (text, tone) => void seen.said.push([text, tone]),
    sound: (tone) => void seen.sounds.push(tone),
    openDialog: (d) => void seen.dialogs.push(d),
    closeDialog: () => void (seen.closed += 1),
    printReceipt: (record, o) => void seen.receipts.push({ record, ...o }),
    printJob: (job) => void seen.jobs.push(job),
    setZClosed: (closed) => void seen.zClosed.push(closed),
    openSellerPicker: vi.fn(),
    offerBenefits: vi.fn(async () => false),
    openCustomerDisplay: vi.fn(async () => false),
    toggleCamera: vi.fn(),
    onSync: vi.fn(async () => undefined),
    onLogout: vi.fn(),
    now: () => (clock += 1),
  };
  return { ctx, seen, current: () => sale };
}

async function openSession(floatCents = 10000) {
  return openCash(db, ids, operator, floatCents, T0);
}

async function finalize(sale: Sale, sessionId: string, at: number) {
  await db.batch(finalizeSaleStatements(sale, { cashMovementId: `mov-${sale.id}`, operatorId: "op1", ...ids, cashSessionId: sessionId, at }));
}

const cashSale = (id: string, cents: number) =>
  addPayment(makeSale([makeLine({ unitPriceCents: cents })], { id }), { id: "pay-1", method: "dinheiro", amountCents: cents });

describe("cashMenuEntries", () => {
  const base = { sale: makeSale(), taxaServicoPct: 0, vendedorKey: "Shift+F5", cameraOn: false };
  it("lists thirteen entries without service fee or registered customer, in order", () => {
    expect(cashMenuEntries(base).map((e) => e.label)).toEqual([
      "Sangria",
      "Suprimento",
      "Leitura X (parcial)",
      "Fechar caixa (Z)",
      "Reimprimir último cupom",
      "Vendedor da venda (Shift+F5)",
      "Abrir tela do cliente",
      "Ler com a câmera",
      "Troca / devolução",
      "Sincronizar agora",
      "Trocar operador",
      "Teste de hardware",
      "Imprimir etiquetas",
    ]);
  });

  it.each([
    ["a fee and no lines", { taxaServicoPct: 10 }, undefined, undefined],
    ["a fee and lines", { taxaServicoPct: 12.5, sale: makeSale([makeLine()]) }, "Pôr a taxa de serviço (12,5%)", undefined],
    [
      "a fee already in the sale",
      { taxaServicoPct: 10, sale: makeSale([makeLine()], { serviceFee: { pct: 10 } }) },
      "Tirar a taxa de serviço (cliente recusou)",
      undefined,
    ],
    ["a registered customer", { sale: makeSale([], { customer: { id: "c1", name: "Rui", document: null } }) }, undefined, "Benefícios e pontos do cliente"],
    [
      "a customer known only by document",
      { sale: makeSale([], { customer: { id: null, name: null, document: "52998224725" } as never }) },
      undefined,
      undefined,
    ],
  ])("with %s shows entries 7 and 8 as they apply", (_name, facts, taxa, beneficios) => {
    const entries = cashMenuEntries({ ...base, ...facts });
    expect(entries.find((e) => e.id === "taxa")?.label).toBe(taxa);
    expect(entries.find((e) => e.id === "beneficios")?.label).toBe(beneficios);
    expect(entries.map((e) => e.id).indexOf("display")).toBe(5 + (taxa ? 1 : 0) + (beneficios ? 1 : 0) + 1);
  });

  it("names the camera entry after the camera's state", () => {
    expect(cashMenuEntries({ ...base, cameraOn: true }).find((e) => e.id === "camera")?.label).toBe("Fechar a câmera");
  });
});

describe("zNotice", () => {
  const comanda = (numero: number, totalCents: number) => ({ numero, itens: 1, totalCents, openedAt: T0 });
  it.each([
    [[], 0, null],
    [
      [comanda(5, 3000), comanda(12, 1250)],
      1,
      `Atenção: 2 comanda(s) aberta(s) (5, 12), somando R$${NBSP}42,50. Elas continuam abertas para o próximo caixa. 1 venda(s) em espera (F8) continuam guardadas.`,
    ],
    [[], 2, " 2 venda(s) em espera (F8) continuam guardadas."],
  ])("words %j comandas and %i held sales", (comandas, held, text) => {
    expect(zNotice(comandas, held)).toBe(text);
  });
});

describe("recordCashMovementFromScreen", () => {
  it("records a sangria, closes the dialog and says so with the success tone", async () => {
    await openSession();
    const { ctx, seen } = context();
    expect(await recordCashMovementFromScreen(ctx, "sangria", 2500, " Retirada para o cofre ")).toBeNull();
    expect(seen.closed).toBe(1);
    expect(seen.said).toEqual([[`Sangria de R$${NBSP}25,00 registrada`, "sucesso"]]);
    const session = await readOpenCashSession(db);
    expect(session?.movementCents).toEqual({ abertura: 10000, sangria: 2500 });
    expect(db.raw.prepare("SELECT type, amount_cents, reason FROM cash_movement ORDER BY at, id").raw().all()).toEqual([
      ["abertura", 10000, null],
      ["sangria", 2500, "Retirada para o cofre"],
    ]);
    const slip = readEscPos(seen.jobs[0]).lines;
    expect([slip[1].trim(), slip.find((l) => l.startsWith("Esperado na gaveta"))?.endsWith(" 75,00")]).toEqual(["SANGRIA", true]);
  });

  it.each(["sangria", "suprimento"] as const)("opens the drawer with the %s's slip, before its text", async (type) => {
    await openSession();
    const { ctx, seen } = context();
    expect(await recordCashMovementFromScreen(ctx, type, 2500, "Reforço de troco")).toBeNull();
    const transcript = readEscPos(seen.jobs[0]).transcript;
    const drawer = transcript.findIndex((entry) => entry.startsWith("[drawer"));
    expect(drawer).toBeGreaterThanOrEqual(0);
    expect(drawer).toBeLessThan(transcript.findIndex((entry) => entry.trim() === type.toUpperCase()));
  });

  it.each([
    ["no operator", { operator: null }, true, "suprimento", 100, "Nenhum operador no caixa"],
    ["a sangria above the drawer", {}, true, "sangria", 10001, "Valor maior que o dinheiro da gaveta"],
    ["a closed cash", {}, false, "suprimento", 100, "Caixa fechado"],
    ["a role that may not move cash", { operator: { ...operator, role: "estoquista" } }, true, "suprimento", 100, "Seu papel não movimenta o caixa"],
  ] as const)("answers the refusal of %s and writes nothing", async (_name, session, open, type, amount, text) => {
    if (open) await openSession();
    const { ctx, seen } = context({ session });
    const before = db.raw.prepare("SELECT count(*) AS n FROM cash_movement").get();
    expect(await recordCashMovementFromScreen(ctx, type, amount, "Reforço de troco")).toBe(text);
    expect(db.raw.prepare("SELECT count(*) AS n FROM cash_movement").get()).toEqual(before);
    expect([seen.closed, seen.said]).toEqual([0, []]);
  });
});

describe("menuAction", () => {
  it("opens the sangria with the expected cash and its reasons", async () => {
    const session = await openSession();
    await finalize(cashSale("s1", 2500), session.id, T0 + 1);
    const { ctx, seen } = context();
    await menuAction("sangria", ctx);
    expect(seen.dialogs).toEqual([
      { kind: "movimento", type: "sangria", expectedCents: 12500, reasons: ["Retirada para o cofre", "Pagamento de fornecedor", "Depósito no banco"] },
    ]);
  });

  it("X without an open cash does nothing and keeps the menu; with one it records, prints and shows the reading", async () => {
    const { ctx, seen } = context();
    await menuAction("leituraX", ctx);
    expect([seen.dialogs, seen.closed, seen.jobs.length]).toEqual([[], 0, 0]);

    await openSession();
    await menuAction("leituraX", ctx);
    const [dialog] = seen.dialogs;
    expect(dialog.kind === "leitura" && [dialog.leitura.title, dialog.leitura.closed]).toEqual(["Leitura X", false]);
    expect(dialog.kind === "leitura" && dialog.leitura.lines[1].text.trim()).toBe("LEITURA X (PARCIAL)");
    expect(seen.jobs).toHaveLength(1);
    expect(db.raw.prepare("SELECT type FROM cash_report").all()).toEqual([{ type: "X" }]);
    expect(await readOpenCashSession(db)).not.toBeNull();
  });

  it("runs one entry at a time: a second Enter on X while the first is recorded records nothing more", async () => {
    await openSession();
    const { ctx, seen } = context();
    const run = menuRunner(ctx);
    await Promise.all([run("leituraX"), run("leituraX")]);
    expect(db.raw.prepare("SELECT type FROM cash_report").all()).toEqual([{ type: "X" }]);
    expect([seen.dialogs.length, seen.jobs.length]).toEqual([1, 1]);
    await run("leituraX");
    expect(seen.jobs).toHaveLength(2);
  });

  it("taxa with a payment in the sale only says why and leaves the fee", async () => {
    const sale = addPayment(makeSale([makeLine({ unitPriceCents: 1000 })]), { id: "pay-2", method: "dinheiro", amountCents: 500 });
    const { ctx, seen, current } = context({ sale, session: { taxaServicoPct: 10 } });
    await menuAction("taxa", ctx);
    expect(seen.said).toEqual([["Venda com pagamento lançado: tire os pagamentos (F9) para mudar a taxa", undefined]]);
    expect(current()).toBe(sale);
  });

  it("taxa puts the session's fee in and takes it out", async () => {
    const { ctx, seen, current } = context({ sale: makeSale([makeLine()]), session: { taxaServicoPct: 10 } });
    await menuAction("taxa", ctx);
    expect(current()?.serviceFee).toEqual({ pct: 10 });
    await menuAction("taxa", ctx);
    expect(current()?.serviceFee).toBeNull();
    expect(seen.said.map(([text]) => text)).toEqual(["Taxa de serviço incluída", "Taxa de serviço retirada"]);
  });

  it.each([
    ["beneficios", "O cliente não tem benefícios nem pontos para usar agora"],
    ["display", "Tela do cliente aberta: arraste para o segundo monitor"],
  ] as const)("%s closes the menu and says %s", async (id, text) => {
    const { ctx, seen } = context({ sale: makeSale([], { customer: { id: "c1", name: "Rui", document: null } }) });
    await menuAction(id, ctx);
    expect([seen.closed, seen.said]).toEqual([1, [[text, undefined]]]);
  });

  it.each([
    [true, "Tela do cliente aberta no segundo monitor"],
    [false, "Tela do cliente aberta: arraste para o segundo monitor"],
  ])("display on a monitor of its own: %s, says %s", async (ownMonitor, text) => {
    const { ctx, seen } = context();
    vi.mocked(ctx.openCustomerDisplay).mockResolvedValue(ownMonitor);
    await menuAction("display", ctx);
    expect(seen.said).toEqual([[text, undefined]]);
  });

  it("troca without an operator only says so; with one opens the returns dialog", async () => {
    const none = context({ session: { operator: null } });
    await menuAction("troca", none.ctx);
    expect([none.seen.said, none.seen.closed, none.seen.dialogs]).toEqual([[["Nenhum operador no caixa", undefined]], 1, []]);
    const { ctx, seen } = context();
    await menuAction("troca", ctx);
    expect(seen.dialogs).toEqual([{ kind: "troca", codigo: null }]);
  });

  it("sync awaits the cycle after closing the menu; operador logs out", async () => {
    const { ctx, seen } = context();
    await menuAction("sync", ctx);
    await menuAction("operador", ctx);
    expect([seen.closed, vi.mocked(ctx.onSync).mock.calls.length, vi.mocked(ctx.onLogout).mock.calls.length]).toEqual([2, 1, 1]);
  });
});

describe("reprint of the last receipt", () => {
  const authorised: NfceResult = {
    status: "autorizada",
    numero: 42,
    serie: 1,
    chave: "3".repeat(44),
    protocolo: "135",
    qrCodeUrl: "https://nfce.example/qr",
    consultaUrl: "https://nfce.example",
    environment: "homologacao",
  };

  it("says there is nothing to reprint without a finalised sale", async () => {
    const { ctx, seen } = context();
    await menuAction("reimprimir", ctx);
    expect([seen.closed, seen.said, seen.receipts]).toEqual([1, [[NOTHING_TO_REPRINT, undefined]], []]);
  });

  it("prints the newest sale as issued, its NFC-e included, without opening the drawer", async () => {
    const session = await openSession();
    await finalize(cashSale("older", 1000), session.id, T0 + 10);
    await finalize(cashSale("newest", 2000), session.id, T0 + 20);
    await db.batch([rememberNfceStatement("newest", authorised)]);
    const { ctx, seen } = context();
    await menuAction("reimprimir", ctx);
    expect(seen.receipts.map((r) => [r.record.id, r.nfce, r.openDrawer, r.successText])).toEqual([["newest", authorised, false, "Cupom reimpresso"]]);

    // An outcome kept for another sale is not this sale's.
    await kvPut(db, kvKeys.lastNfce, JSON.stringify({ saleId: "older", nfce: authorised }));
    await menuAction("reimprimir", ctx);
    expect(seen.receipts[1].nfce).toBeNull();
  });
});

describe("Z closing", () => {
  it("is refused with a sale in progress", async () => {
    await openSession();
    const { ctx, seen } = context({ sale: makeSale([makeLine()]) });
    await menuAction("fechamento", ctx);
    expect([seen.closed, seen.said, seen.dialogs]).toEqual([1, [[SALE_IN_PROGRESS, undefined]], []]);
  });

  it("closes a sale of cancelled lines as cancelled, then opens the blind count with the notice", async () => {
    await openSession();
    const cancelled = { reason: "Desistência", by: "op1", authorizedBy: "", at: T0 };
    const sale = makeSale([makeLine({ cancelled })], { id: "all-cancelled" });
    await db.batch([
      putComandaStatement({ numero: 5, lines: [makeLine({ unitPriceCents: 3000 })], customer: null, openedAt: T0, openedBy: "op1", updatedAt: T0 } as never),
    ]);
    await holdSale(db, makeSale([makeLine()], { id: "held" }), { id: "held-1", nextSaleId: "sale-next-1", at: T0, by: "op1" } as never);
    const { ctx, seen } = context({ sale });
    await menuAction("fechamento", ctx);
    const [record] = db.raw.prepare("SELECT id, status, payload FROM sale_record").all() as { id: string; status: string; payload: string }[];
    expect([record.id, record.status, JSON.parse(record.payload).cancelled.reason]).toEqual(["all-cancelled", "cancelada", ALL_CANCELLED_REASON]);
    expect(seen.shown.map((s) => s.id)).toEqual(["fresh"]);
    expect(JSON.parse((await kvGet(db, kvKeys.currentSale))!).id).toBe("fresh");
    expect(seen.dialogs).toEqual([
      {
        kind: "fechamento",
        aviso: `Atenção: 1 comanda(s) aberta(s) (5), somando R$${NBSP}30,00. Elas continuam abertas para o próximo caixa. 1 venda(s) em espera (F8) continuam guardadas.`,
      },
    ]);
  });

  it.each([
    ["matches", 10000, "sucesso"],
    ["is one centavo short", 9999, "nao-encontrado"],
  ])("with a count that %s closes the session once, however often it is confirmed", async (_name, dinheiro, tone) => {
    await openSession();
    const { ctx, seen } = context();
    const confirm = zClosingRunner(ctx);
    const counted = { dinheiro, debito: 0, credito: 0, pix: 0 };
    expect(await Promise.all([confirm(counted), confirm(counted)])).toEqual([null, null]);
    expect(db.raw.prepare("SELECT type FROM cash_report").all()).toEqual([{ type: "Z" }]);
    expect(await readOpenCashSession(db)).toBeNull();
    expect(seen.sounds).toEqual([tone]);
    expect(seen.zClosed).toEqual([true]);
    const [dialog] = seen.dialogs;
    expect(dialog.kind === "leitura" && [dialog.leitura.title, dialog.leitura.closed]).toEqual(["Caixa fechado: Redução Z", true]);
  });

  it("a failed Z leaves the session open, routes codes again and says why", async () => {
    await openSession();
    const failing: LocalDb = {
      execute: (...args) => db.execute(...args),
      select: (...args) => db.select(...args),
      batch: async () => {
        throw new Error("disk I/O error");
      },
    };
    const { ctx, seen } = context({ db: failing });
    const text = await zClosingRunner(ctx)({ dinheiro: 10000, debito: 0, credito: 0, pix: 0 });
    expect(text).toBe("O caixa não foi fechado: disk I/O error");
    expect(await readOpenCashSession(db)).not.toBeNull();
    expect([seen.zClosed, seen.dialogs, seen.sounds]).toEqual([[true, false], [], []]);
  });
});
