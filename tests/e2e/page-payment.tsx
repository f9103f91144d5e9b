// Bundled by the payment end-to-end runs and injected into the real host's page: pairs
// the register with the development cloud, seeds an operator, an open cash, a small
// catalogue, a crediário customer and a voucher, and mounts the application root with
// the sale screen, whose session carries every payment peer (manual PIX key, PIX
// gateway, cloud card terminal, TEF folders) and a TCP printer on the loopback.
import type { Root } from "react-dom/client";
import { kvGet, kvKeys, kvPut } from "../../web/data/kv";
import { newId } from "../../web/data/ids";
import type { LocalDb } from "../../web/data/localDb";
import { openLocalDb } from "../../web/data/openLocalDb";
import { countActiveProducts } from "../../web/data/productStore";
import type { Operator } from "../../web/records/operators";
import type { SaleScreenProps } from "../../web/screens/rootSession";
import { SaleScreen } from "../../web/screens/sale/SaleScreen";
import type { SaleSession } from "../../web/screens/sale/saleSession";
import { cashTotals, readOpenCashSession } from "../../web/domain/cash";
import { addPayment, amountMissing, finalizeSaleStatements, readPaymentChecks, type Payment } from "../../web/domain/payments";
import { addItem, newSale, type Sale } from "../../web/domain/sale";
import { loadCurrentSale, saveCurrentSale } from "../../web/domain/sale/store";
import { gatewayPixPayment } from "../../web/checkout/chargePayments";
import { createPixCharge, getPixCharge } from "../../web/sync/chargesApi";
import { pairTerminal } from "../../web/sync/pairing";
import { pushEvents } from "../../web/sync/push";
import { openTefTransport } from "../../web/devices/tefTransport";
import { settleTefBooks } from "../../web/checkout/tef";
import { readPendingTef, type PendingTef } from "../../web/checkout/tefBooks";
import { readOrphanCharges } from "../../web/payments/orphanCharges";
import { carryCheckout, cloudChargePeers, fiscalDepsOf } from "../../web/checkout/carry";
import { carryCharges, kvSaleHolder, paymentChargeId, requestCharge, saleHolderOf } from "../../web/checkout/charges";
import { readPendingCharges } from "../../web/data/chargeStore";
import { readPendingNfce, readRememberedNfce } from "../../web/data/fiscalStore";
import { requestNfce } from "../../web/sync/fiscalApi";
import { finishSale } from "../../web/checkout/finishSale";
import { mountApp, openCashOnce, overlayElement, productRows, readRegisterSession, SCALE_OFF, seedOperator } from "./pageApp";
import { VOUCHER } from "./payment-codes";

const pageFetch = globalThis.fetch.bind(globalThis);
const manager: Operator = { id: "op-e2e", name: "Lia Gerente", role: "gerente" };
export const PRODUCTS = 60;

export interface PaymentPeersSetup {
  serverUrl: string;
  code: string;
  printerPort: number;
  tef: { reqDir: string; respDir: string; timeoutMs: number };
  /** Without the printer and the fiscal calls (the benchmark). */
  quiet?: boolean;
  /** How long finishing waits for the cloud's NFC-e (the screen's own limit by default). */
  nfceTimeoutMs?: number;
}

let db: LocalDb | null = null;
let root: Root | null = null;
let options: PaymentPeersSetup | null = null;

/** The numbered catalogue's prices. */
const priceOf = (i: number) => 1000 + i * 100;

/** A register paired with the cloud at `serverUrl`, its operator logged in and the cash open. */
async function setup(given: PaymentPeersSetup): Promise<{ terminalId: string | null; products: number }> {
  options = given;
  db = await openLocalDb();
  const now = Date.now();
  if ((await kvGet(db, kvKeys.terminalId)) === null) {
    await pairTerminal({ db, fetch: pageFetch, serverUrl: given.serverUrl, code: given.code });
    await kvPut(db, kvKeys.storeInfo, JSON.stringify({ name: "Mercado Teste" }));
    await seedOperator(db, manager);
    await db.batch([
      ...productRows(0, PRODUCTS, now, priceOf),
      {
        sql: "INSERT OR REPLACE INTO customer (id, name, name_search, document, phone, credit_limit_cents, loyalty_code) VALUES ('c-e2e', 'Bia Cliente', 'bia cliente', '52998224725', '11999990000', 100000, 'BIA234')",
      },
      {
        sql: "INSERT OR REPLACE INTO voucher (code, balance_cents, expires_at, customer_id) VALUES (?, 1500, ?, NULL)",
        params: [VOUCHER, now + 30 * 86400000],
      },
    ]);
  }
  // The operator is logged in on this page's own screen only: the application's own root,
  // started with the page, finds nobody logged in and never shows a second sale screen.
  await openCashOnce(db, manager, { terminalId: "t-e2e", storeId: "s-e2e" });
  return { terminalId: await kvGet(db, kvKeys.terminalId), products: await countActiveProducts(db) };
}

const mensal = { id: "m", nome: "Mensal", intervalo: 1, unidade: "mes", ativo: true, maxParcelas: 3, acrescimoPct: 0 };

async function readSession(database: LocalDb): Promise<SaleSession> {
  const given = options!;
  return {
    ...(await readRegisterSession(database)),
    operator: manager,
    scaleDevice: SCALE_OFF,
    pixKey: { id: "k1", key: "caixa@mercado.test", merchantName: "Mercado Teste", merchantCity: "Sao Paulo", isDefault: true },
    pixGateway: { provider: "devcloud" },
    pos: { deviceName: "Maquininha 1" },
    tef: { enabled: true, ...given.tef },
    pixPolicy: "todos",
    pixReceipt: { modo: "nunca", acimaCents: 0 },
    crediario: { modos: [mensal], semLimite: "autorizar", limiteInicialCents: 0, multaPct: 2, jurosDiaPct: 0.033 },
    fiscal: { mode: given.quiet ? "nao_fiscal" : "nfce", environment: "homologacao" },
    printer: given.quiet ? { tipo: "nenhuma", largura: 80 } : { tipo: "rede", largura: 80, host: "127.0.0.1", porta: given.printerPort },
    receipt: { impressao: "automatica" },
  } as unknown as SaleSession;
}

let calls: Array<{ what: string; at: number; ms: number }> | null = null;

async function timedCall<T>(what: string, run: () => Promise<T>): Promise<T> {
  const at = performance.now();
  try {
    return await run();
  } finally {
    calls?.push({ what: what.slice(0, 70), at, ms: performance.now() - at });
  }
}

/** Mounts the application root with the sale screen over the start screen. */
async function mount(): Promise<string> {
  const own = document.getElementById("sale-root");
  if (own) return "mounted";
  const inner = db ?? (await openLocalDb());
  // Every call the screen makes to the database, with its time, while a benchmark round runs.
  const database: LocalDb = {
    ...inner,
    execute: (sql, params) => timedCall("execute " + sql, () => inner.execute(sql, params)),
    select: (sql, params) => timedCall("select " + sql, () => inner.select(sql, params)),
    batch: (statements) => timedCall(`batch ${statements.length}: ${statements[0]?.sql ?? ""}`, () => inner.batch(statements)),
  } as LocalDb;
  const limit = options?.nfceTimeoutMs;
  const saleScreen = limit === undefined ? SaleScreen : (props: SaleScreenProps<SaleSession>) => <SaleScreen {...props} devices={{ nfceTimeoutMs: limit }} />;
  root = mountApp({
    element: overlayElement("sale-root"),
    db: database,
    readSession,
    fetch: pageFetch,
    settleAtStart: async (database) => void (await settleTefBooks({ db: database, openTef: openTefTransport, now: Date.now }, { atStart: true, waitMs: 2000 })),
    saleScreen,
  });
  return "mounted";
}

export interface PaymentView {
  loaded: boolean;
  rows: number;
  total: string;
  message: string;
  dialog: string | null;
  pay: string | null;
  alert: string | null;
  status: string | null;
  text: string;
  focused: string;
}

async function view(): Promise<PaymentView> {
  const screen = document.getElementById("sale-root") ?? document;
  const pay = screen.querySelector(".payment-screen");
  const active = document.activeElement as HTMLElement | null;
  return {
    loaded: screen.querySelector("#code") !== null,
    rows: screen.querySelectorAll(".items tbody tr").length,
    total: screen.querySelector('[data-testid="total"]')?.textContent ?? "",
    message: screen.querySelector("#sale-message")?.textContent ?? "",
    dialog: screen.querySelector('[role="dialog"] h2')?.textContent ?? null,
    pay: pay?.getAttribute("data-view") ?? null,
    alert: pay?.querySelector('[role="alert"]')?.textContent ?? null,
    status: pay?.querySelector('[role="status"]')?.textContent ?? null,
    text: (pay as HTMLElement | null)?.innerText ?? "",
    focused: active ? (active.id || active.getAttribute("name") || active.getAttribute("aria-label") || active.textContent || active.tagName).slice(0, 60) : "",
  };
}

interface RecordedSale {
  id: string;
  status: string;
  payments: Array<Record<string, unknown>>;
  customer?: { id?: string };
}

/** What the books hold: every sale record, the outbox events by type and sale, the drawer's movements. */
async function books(): Promise<{
  sales: RecordedSale[];
  events: Array<{ type: string; saleId: string | null }>;
  movements: Array<{ type: string; amount: number }>;
  current: { id: string; lines: number; payments: number; customer: string | null } | null;
  voucher: number | null;
}> {
  const database = db ?? (await openLocalDb());
  const sales = (await database.select<{ payload: string }>("SELECT payload FROM sale_record ORDER BY created_at")).map(
    (r) => JSON.parse(r.payload) as RecordedSale,
  );
  const events = (await database.select<{ type: string; payload: string }>("SELECT type, payload FROM outbox ORDER BY id")).map((r) => {
    const payload = JSON.parse(r.payload) as { id?: string; saleId?: string; sale?: { id?: string } };
    return { type: r.type, saleId: payload.saleId ?? payload.sale?.id ?? payload.id ?? null };
  });
  const movements = await database.select<{ type: string; amount: number }>("SELECT type, amount_cents AS amount FROM cash_movement ORDER BY rowid");
  const currentText = await kvGet(database, kvKeys.currentSale);
  const current = currentText ? (JSON.parse(currentText) as { id: string; lines?: unknown[]; payments?: unknown[]; customer?: { id?: string } }) : null;
  const voucher = await database.select<{ balance: number }>("SELECT balance_cents AS balance FROM voucher WHERE code = ?", [VOUCHER]);
  return {
    sales,
    events,
    movements,
    current: current
      ? { id: current.id, lines: current.lines?.length ?? 0, payments: current.payments?.length ?? 0, customer: current.customer?.id ?? null }
      : null,
    voucher: voucher[0]?.balance ?? null,
  };
}

// ---------------------------------------------------------------- crash runs and benchmark

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

async function pay(database: LocalDb, sale: Sale, payment: Payment): Promise<Sale> {
  return addPayment(sale, { id: newId(), ...payment }, await readPaymentChecks(database, sale, payment, Date.now()));
}

/**
 * The open sale to finish: the one kv holds when it has lines (a run killed before it was
 * recorded), else a new one of `lines` lines paid by a gateway PIX charge the cloud took
 * (`pix`) and cash for the rest. Answers its id and the PIX charge it carries.
 */
async function stageSale(lines: number, pix: boolean): Promise<{ id: string; chargeId: string | null; kept: boolean }> {
  const database = db ?? (await openLocalDb());
  const open = await loadCurrentSale(database, newId());
  const chargeOf = (sale: Sale) => sale.payments?.find((p) => p.pix?.chargeId)?.pix?.chargeId ?? null;
  if ((open.lines ?? []).length > 0) return { id: open.id, chargeId: chargeOf(open), kept: true };
  let sale = newSale(newId());
  for (let i = 0; i < lines; i++)
    sale = addItem(sale, { productId: `p${i}`, name: `Produto ${i}`, unit: "UN", unitPriceCents: 1000 + i * 100, quantity: 1 }, newId());
  if (pix) {
    const cloud = { db: database, fetch: pageFetch };
    let charge = await createPixCharge(cloud, { saleId: sale.id, amountCents: 1000, requestKey: newId() });
    for (let k = 0; charge.status === "aguardando" && k < 50; k++) {
      await sleep(20);
      charge = await getPixCharge(cloud, charge.id);
    }
    if (charge.status !== "paga") throw new Error(`charge ${charge.id} ${charge.status}`);
    sale = await pay(database, sale, gatewayPixPayment(charge, manager.id));
  }
  sale = await pay(database, sale, { method: "dinheiro", amountCents: amountMissing(sale) });
  await saveCurrentSale(database, sale);
  return { id: sale.id, chargeId: chargeOf(sale), kept: false };
}

function keyDown(target: EventTarget, key: string): void {
  target.dispatchEvent(new KeyboardEvent("keydown", { key, code: key, bubbles: true, cancelable: true }));
}

type Probe<T> = T | null | undefined | false;

async function untilPage<T>(probe: () => Probe<T> | Promise<Probe<T>>, ms = 10000): Promise<T> {
  const deadline = performance.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (performance.now() > deadline) throw new Error("timed out in the page");
    await sleep(5);
  }
}

/** Opens the payment screen (F9) and waits until "Finalizar venda" is the highlighted option. */
async function openPayment(): Promise<HTMLElement> {
  await untilPage(() => document.querySelectorAll("#sale-root .items tbody tr").length > 0);
  keyDown(window, "F9");
  return untilPage(() => {
    const option = document.querySelector<HTMLElement>('.payment-screen[data-view="formas"] [role="option"][tabindex="0"]');
    return option?.textContent?.includes("Finalizar venda") ? option : null;
  });
}

/** Mounts the screen anew, so that it shows the sale kv holds now. */
async function remount(): Promise<string> {
  root?.unmount();
  root = null;
  document.getElementById("sale-root")?.remove();
  return mount();
}

/** Shows the staged sale, opens the payment screen and presses Enter on "Finalizar venda", without waiting for the result. */
async function startFinishing(): Promise<string> {
  await remount();
  const option = await openPayment();
  option.focus();
  keyDown(option, "Enter");
  return "started";
}

/** The open sale on the screen and in kv, and the books' records of `saleId` and of charge `chargeId`. */
async function crashState(saleId: string, chargeId: string | null) {
  const database = db ?? (await openLocalDb());
  await untilPage(() => document.querySelector("#sale-root #code"), 30000);
  const records = (await database.select<{ payload: string }>("SELECT payload FROM sale_record")).map((r) => JSON.parse(r.payload) as Sale);
  const open = await loadCurrentSale(database, newId());
  const carries = (sale: Sale) => (sale.payments ?? []).some((p) => chargeId !== null && p.pix?.chargeId === chargeId);
  const events = await database.select<{ n: number }>("SELECT count(*) AS n FROM outbox WHERE type = 'sale.completed' AND json_extract(payload, '$.id') = ?", [
    saleId,
  ]);
  return {
    recorded: records.filter((r) => r.id === saleId).length,
    recordsWithCharge: records.filter(carries).length,
    completedEvents: events[0]?.n ?? 0,
    openId: open.id,
    openLines: (open.lines ?? []).length,
    openCarriesCharge: carries(open),
    screenRows: document.querySelectorAll("#sale-root .items tbody tr").length,
  };
}

/**
 * `rounds` times: a staged sale of `lines` lines paid in cash, the screen mounted anew
 * to show it, the payment screen opened; then the time from Enter on "Finalizar venda"
 * to the frame that shows the next, empty sale with the dialog gone.
 */
/**
 * Times `rounds` finishings of a `lines`-line sale: from Enter on "Finalizar venda" to the
 * frame that shows the empty next sale with the dialog gone (its animation-frame callback)
 * and to the task after that frame (the screen drawn). `atRest`: Enter comes once the
 * screen is at rest, as after an operator's steps; else as soon as the option shows.
 */
async function benchFinish(rounds: number, lines: number, atRest = true): Promise<{ dom: number; frame: number; painted: number }[]> {
  const times: { dom: number; frame: number; painted: number }[] = [];
  for (let round = 0; round < rounds; round++) {
    await stageSale(lines, false);
    await remount();
    await untilPage(() => document.querySelectorAll("#sale-root .items tbody tr").length === lines, 30000);
    const option = await openPayment();
    option.focus();
    if (atRest) await settle();
    const ready = new Promise<{ dom: number; frame: number; painted: number }>((done) => {
      const check = () => {
        if (document.querySelector('[role="dialog"]') === null && document.querySelectorAll("#sale-root .items tbody tr").length === 0) {
          observer.disconnect();
          const dom = performance.now();
          requestAnimationFrame(() => {
            const frame = performance.now();
            setTimeout(() => done({ dom, frame, painted: performance.now() }), 0);
          });
        }
      };
      const observer = new MutationObserver(check);
      observer.observe(document.body, { childList: true, subtree: true });
    });
    calls = [];
    const start = performance.now();
    keyDown(option, "Enter");
    const { dom, frame, painted } = await ready;
    times.push({ dom: dom - start, frame: frame - start, painted: painted - start });
    lastCalls = calls.map((c) => `${(c.at - start).toFixed(0)} +${c.ms.toFixed(0)} ms ${c.what}`);
    calls = null;
    await sleep(50);
  }
  return times;
}

/**
 * Waits until the screen is at rest, as it is when an operator reaches "Finalizar venda"
 * (after choosing the method and typing the amount): the dialog's opening animation over,
 * the reads it made on opening answered and a frame drawn since.
 */
async function settle(): Promise<void> {
  await Promise.all(document.getAnimations().map((animation) => animation.finished.catch(() => undefined)));
  await (db ?? (await openLocalDb())).select("SELECT 1");
  await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
}

let lastCalls: string[] = [];

/** The database calls of the last benchmark round, from Enter on. */
async function benchCalls(): Promise<string[]> {
  return lastCalls;
}

/**
 * Adds `sales` finished sales of `lines` lines each, paid in cash with change, to the
 * open session, written by the finishing statements a hundred sales to a batch; their
 * events are marked sent, as on a day the register synchronises. Answers the sales the
 * session has in all.
 */
async function benchFillDay(sales: number, lines: number): Promise<number> {
  const database = db ?? (await openLocalDb());
  const session = await readOpenCashSession(database);
  if (session === null) throw new Error("no open session");
  let at = Date.now();
  for (let done = 0; done < sales;) {
    const statements = [];
    for (const end = Math.min(sales, done + 100); done < end; done++) {
      let sale = newSale(newId(at));
      for (let i = 0; i < lines; i++)
        sale = addItem(sale, { productId: `p${i}`, name: `Produto ${i}`, unit: "UN", unitPriceCents: 1000 + i * 100, quantity: 1 }, newId(at));
      sale = addPayment(sale, { id: newId(at), method: "dinheiro", amountCents: amountMissing(sale) + 50 });
      at += 1;
      const context = { cashSessionId: session.id, operatorId: manager.id, terminalId: "t-e2e", storeId: "s-e2e", at, cashMovementId: newId(at) };
      statements.push(...finalizeSaleStatements(sale, context));
    }
    await database.batch(statements);
  }
  await database.execute("UPDATE outbox SET sent_at = ? WHERE sent_at IS NULL", [at]);
  return (await cashTotals(database, session)).sales;
}

/** Times `rounds` times the reads of an X or Z report: the open session and its totals. */
async function benchCashReads(rounds: number): Promise<number[]> {
  const database = db ?? (await openLocalDb());
  const times: number[] = [];
  for (let round = 0; round < rounds; round++) {
    const start = performance.now();
    const session = await readOpenCashSession(database);
    await cashTotals(database, session!);
    times.push(performance.now() - start);
  }
  return times;
}

/**
 * Sells `count` sales of `lines` lines on the screen as it is mounted, as an operator
 * does all day: each line's internal code typed into the code field and entered, then
 * the payment screen, all in cash, and "Finalizar venda"; each sale once the empty
 * next one shows. Answers the sales sold.
 */
async function benchSellOnScreen(count: number, lines: number): Promise<number> {
  const rows = () => document.querySelectorAll("#sale-root .items tbody tr").length;
  for (let n = 0; n < count; n++) {
    for (let k = 0; k < lines; k++) {
      const field = await untilPage(() => document.querySelector<HTMLInputElement>("#sale-root #code"), 30000);
      field.value = `i${k}`;
      field.form!.requestSubmit();
      await untilPage(() => rows() === k + 1, 30000);
    }
    keyDown(window, "F9");
    const first = await untilPage(() => document.querySelector<HTMLElement>('.payment-screen[data-view="formas"] [role="option"][tabindex="0"]'), 30000);
    first.focus();
    keyDown(first, "1");
    const amount = await untilPage(() => document.querySelector<HTMLFormElement>('.payment-screen[data-view="valor"] form'), 30000);
    amount.requestSubmit();
    const finish = await methodOption("Finalizar venda");
    finish.focus();
    keyDown(finish, "Enter");
    await untilPage(() => document.querySelector('[role="dialog"]') === null && rows() === 0, 30000);
  }
  return count;
}

/** For comparison: `rounds` single committed writes (one kv value each) from the page. */
async function benchWrite(rounds: number): Promise<number[]> {
  const database = db ?? (await openLocalDb());
  const times: number[] = [];
  for (let round = 0; round < rounds; round++) {
    const start = performance.now();
    await kvPut(database, "bench_write", String(round));
    times.push(performance.now() - start);
  }
  return times;
}

// ---------------------------------------------------------------- NFC-e answered after the limit

/** Stores a contingency kit and gives every product an NCM, so a sale can be issued in contingency. */
async function storeContingencyKit(kit: string): Promise<string> {
  const database = db ?? (await openLocalDb());
  await kvPut(database, kvKeys.contingencyKit, kit);
  await database.execute("UPDATE product SET ncm = '19059090'");
  return "stored";
}

/** The fiscal story of `saleId` as the books tell it: kv `last_nfce`, its contingency document and audit events. */
async function fiscalStory(saleId: string) {
  const database = db ?? (await openLocalDb());
  const kept = await kvGet(database, kvKeys.lastNfce);
  const events = await database.select<{ type: string; payload: string }>(
    "SELECT type, payload FROM outbox WHERE type IN ('nfce.contingencia', 'audit.event') AND (json_extract(payload, '$.saleId') = ? OR json_extract(payload, '$.entityId') = ?) ORDER BY id",
    [saleId, saleId],
  );
  return {
    lastNfce: kept ? (JSON.parse(kept) as { saleId: string; nfce: { status: string; numero: number; chave: string } }) : null,
    events: events.map((e) => ({ type: e.type, payload: JSON.parse(e.payload) as Record<string, unknown> })),
  };
}

/** Pushes the outbox to the cloud now (the screen's own cadence is left out of these runs). */
async function pushNow(): Promise<number> {
  const database = db ?? (await openLocalDb());
  return (await pushEvents({ db: database, fetch: pageFetch })).sent;
}

// ---------------------------------------------------------------- TEF approvals killed before their confirmation

/** The open sale when it has lines (left by an earlier run) unless `fresh`, else a new one of `lines` lines; unpaid either way. */
async function stageUnpaid(lines: number, fresh = false): Promise<{ id: string; kept: boolean }> {
  const database = db ?? (await openLocalDb());
  const open = await loadCurrentSale(database, newId());
  if (!fresh && (open.lines ?? []).length > 0 && (open.payments ?? []).length === 0) return { id: open.id, kept: true };
  let sale = newSale(newId());
  for (let i = 0; i < lines; i++)
    sale = addItem(sale, { productId: `p${i}`, name: `Produto ${i}`, unit: "UN", unitPriceCents: 1000 + i * 100, quantity: 1 }, newId());
  await saveCurrentSale(database, sale);
  return { id: sale.id, kept: false };
}

/** The method list of the open payment screen, once its highlighted option shows `text`. */
function methodOption(text: string): Promise<HTMLElement> {
  return untilPage(() => {
    const option = document.querySelector<HTMLElement>('.payment-screen[data-view="formas"] [role="option"][tabindex="0"]');
    return option?.textContent?.includes(text) ? option : null;
  }, 30000);
}

/** Shows the staged sale anew, opens the payment screen and pays what is missing by the method of `digit`. */
async function payAllBy(digit: string): Promise<void> {
  await remount();
  await untilPage(() => document.querySelectorAll("#sale-root .items tbody tr").length > 0, 30000);
  keyDown(window, "F9");
  const first = await untilPage(() => document.querySelector<HTMLElement>('.payment-screen[data-view="formas"] [role="option"][tabindex="0"]'), 30000);
  first.focus();
  keyDown(first, digit);
  const form = await untilPage(() => document.querySelector<HTMLFormElement>('.payment-screen[data-view="valor"] form'), 10000);
  form.requestSubmit();
}

/**
 * Shows the staged sale, pays it all by debit through the TEF manager and answers the
 * approval as kv keeps it, as soon as it is kept; "Finalizar venda" is pressed at once
 * after the payment is in, without waiting for it.
 */
async function startTefSale(stage: PendingTef["stage"] = "aprovada"): Promise<PendingTef> {
  const database = db ?? (await openLocalDb());
  const saleId = (await loadCurrentSale(database, newId())).id;
  await payAllBy("3");
  const pending = await untilPage(async () => (await readPendingTef(database)).find((p) => p.saleId === saleId && p.stage === stage), 30000);
  void (async () => {
    const option = await methodOption("Finalizar venda");
    option.focus();
    keyDown(option, "Enter");
  })().catch(() => undefined);
  return pending;
}

/** After a restart: the screen up, what kv still keeps, and what the books and the open sale say of approval `identificacao`. */
async function tefState(identificacao: number) {
  const database = db ?? (await openLocalDb());
  await untilPage(() => document.querySelector("#sale-root #code"), 30000);
  const chargeId = "tef-" + identificacao;
  const carries = (sale: Sale) => (sale.payments ?? []).some((p) => p.card?.pos?.chargeId === chargeId);
  const records = (await database.select<{ payload: string }>("SELECT payload FROM sale_record")).map((r) => JSON.parse(r.payload) as Sale);
  const open = await loadCurrentSale(database, newId());
  const finalised = (await database.select<{ payload: string }>("SELECT payload FROM sale_record WHERE status = 'finalizada'")).map(
    (r) => JSON.parse(r.payload) as Sale,
  );
  return {
    pending: (await readPendingTef(database)).map((p) => p.identificacao),
    recordsWithApproval: records.filter(carries).length,
    finalisedWithApproval: finalised.filter(carries).length,
    openCarries: carries(open),
    openLines: (open.lines ?? []).length,
  };
}

/** Settles the TEF exchanges on the books as a synchronisation cycle does. */
async function settleTefNow(): Promise<number[]> {
  const database = db ?? (await openLocalDb());
  await settleTefBooks({ db: database, openTef: openTefTransport, now: Date.now }, { atStart: false, waitMs: 2000 });
  return (await readPendingTef(database)).map((p) => p.identificacao);
}

/** Shows the staged sale, pays it all by debit through the TEF manager and, once the approval is on the sale, leaves the payment screen (Escape). */
async function payByTefAndLeave(): Promise<PendingTef> {
  const database = db ?? (await openLocalDb());
  const saleId = (await loadCurrentSale(database, newId())).id;
  await payAllBy("3");
  const pending = await untilPage(async () => (await readPendingTef(database)).find((p) => p.saleId === saleId && p.stage === "aprovada"), 30000);
  await untilPage(async () => ((await loadCurrentSale(database, newId())).payments ?? []).some((p) => p.id === pending.paymentId), 30000);
  const option = await methodOption("Finalizar venda");
  option.focus();
  keyDown(option, "Escape");
  await untilPage(() => !document.querySelector(".payment-screen"), 10000);
  return pending;
}

/** The status of the record of sale `saleId`, or null. */
async function recordStatus(saleId: string): Promise<string | null> {
  const database = db ?? (await openLocalDb());
  const [row] = await database.select<{ status: string }>("SELECT status FROM sale_record WHERE id = ?", [saleId]);
  return row?.status ?? null;
}

// ---------------------------------------------------------------- a gateway PIX paid after its sale was cancelled

/** Shows the staged sale and pays it by the gateway PIX, up to the charge waiting for the customer. */
async function startGatewayPix(): Promise<string> {
  await payAllBy("2");
  await untilPage(
    () => document.querySelector('.payment-screen[data-view="pixgw"]')?.textContent?.includes("Aguardando o pagamento do cliente") ?? false,
    30000,
  );
  return "waiting";
}

/** The screen drawn anew (the payment dialog goes, its charge still waiting), then the sale cancelled with the first reason. */
async function cancelSaleAfterCharge(): Promise<string> {
  await remount();
  return cancelOpenSale();
}

/** The sale on screen cancelled (Ctrl+Delete) with the first reason. */
async function cancelOpenSale(): Promise<string> {
  await untilPage(() => document.querySelectorAll("#sale-root .items tbody tr").length > 0, 30000);
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "Delete", code: "Delete", ctrlKey: true, bubbles: true, cancelable: true }));
  const reason = await untilPage(() => document.querySelector<HTMLElement>('[role="dialog"] [role="option"][tabindex="0"]'), 10000);
  reason.focus();
  keyDown(reason, "Enter");
  await untilPage(() => document.querySelector("#sale-message")?.textContent === "Venda cancelada", 10000);
  return "cancelled";
}

/** The paid charges that reached no sale: in kv, in the outbox, and the notice the operator reads. */
async function orphanState() {
  const database = db ?? (await openLocalDb());
  await untilPage(() => document.querySelector("#sale-root #code"), 30000);
  const audits = await database.select<{ payload: string }>(
    "SELECT payload FROM outbox WHERE type = 'audit.event' AND json_extract(payload, '$.action') = 'cobranca.paga_sem_venda'",
  );
  return {
    kept: await readOrphanCharges(database),
    audits: audits.map((r) => JSON.parse(r.payload) as { entityId: string; data: { chargeId: string; amountCents: number } }),
    notice: document.querySelector('[aria-label="Pagamentos sem venda"]')?.textContent ?? null,
  };
}

// ---------------------------------------------------------------- charges and fiscal documents across a killed register

const chargeDeps = (database: LocalDb) => ({
  db: database,
  peers: cloudChargePeers({ db: database, fetch: pageFetch }),
  holder: saleHolderOf(
    database,
    kvSaleHolder(database, () => newId(), Date.now),
  ),
  now: Date.now,
});

/**
 * A fresh unpaid sale (R$ 21,00) charged in full through the cloud (`pix` the gateway,
 * `pos` the terminal's debit) and carried as the passes do until the charge has ended.
 * Answers the sale's id; an armed crash point ends the program on the way.
 */
async function chargeThrough(kind: "pix" | "pos"): Promise<string> {
  const database = db ?? (await openLocalDb());
  const { id: saleId } = await stageUnpaid(2, true);
  const deps = chargeDeps(database);
  const method = kind === "pix" ? ("pix" as const) : ("debito" as const);
  await requestCharge(deps, {
    key: newId(),
    kind,
    saleId,
    method,
    amountCents: 2100,
    installments: 1,
    row: null,
    operatorId: manager.id,
    chargeId: null,
    provider: null,
    at: Date.now(),
  });
  for (let pass = 0; pass < 200 && (await readPendingCharges(database)).length > 0; pass++) {
    await carryCharges(deps);
    await sleep(20);
  }
  return saleId;
}

/**
 * A fresh sale (R$ 21,00) paid in cash and finished in NFC-e mode, without a printer: its
 * record, then its fiscal document (the cloud's within `limitMs`, else contingency).
 * Answers the sale's id and the operator's messages; an armed crash point ends the program on the way.
 */
async function finishThrough(limitMs: number): Promise<{ saleId: string; said: string[] }> {
  const database = db ?? (await openLocalDb());
  await stageUnpaid(2, true);
  const open = await loadCurrentSale(database, newId());
  const sale = await pay(database, open, { method: "dinheiro", amountCents: 2100 });
  const cash = await readOpenCashSession(database);
  const context = { db: database, fetch: pageFetch };
  const said: string[] = [];
  const { text, done } = await finishSale({
    db: database,
    sale,
    settings: {
      cashSessionId: cash?.id ?? null,
      operatorId: manager.id,
      terminalId: await kvGet(database, kvKeys.terminalId),
      storeId: await kvGet(database, kvKeys.storeId),
      fidelidade: null,
      fiscal: { mode: "nfce", environment: "homologacao" },
      printer: { tipo: "nenhuma" },
      receipt: { impressao: "automatica" },
    },
    now: Date.now,
    newId: () => newId(),
    newSale: () => newSale(newId()),
    settled: () => Promise.resolve(),
    showNextSale: () => undefined,
    closeDialog: () => undefined,
    signalFeedback: () => undefined,
    setLastSale: () => undefined,
    say: (line) => void said.push(line),
    requestNfce: (record, signal) => requestNfce(context, record, signal),
    nfceTimeoutMs: limitMs,
    issueContingency: (await fiscalDepsOf(context, Date.now, limitMs)).issueContingency,
    printReceipt: () => undefined,
    openDrawer: () => undefined,
    askPrint: () => undefined,
  });
  if (text !== null) throw new Error(text);
  await done;
  return { saleId: sale.id, said: said.filter((line) => line !== "") };
}

/** One pass over the pending charges and fiscal documents, as a synchronisation cycle runs it; answers what is still pending. */
async function carryNow(): Promise<{ charges: number; nfce: number }> {
  const database = db ?? (await openLocalDb());
  await carryCheckout({ db: database, fetch: pageFetch }, Date.now);
  return { charges: (await readPendingCharges(database)).length, nfce: (await readPendingNfce(database)).length };
}

/** Where the books put each charge and fiscal document: the open sale, the finalised records, the orphans, kv `last_nfce`, the outbox. */
async function checkoutBooks() {
  const database = db ?? (await openLocalDb());
  const ids = (sale: Sale) => (sale.payments ?? []).flatMap((p) => paymentChargeId(p) ?? []);
  const open = await loadCurrentSale(database, newId());
  const finalised = (await database.select<{ payload: string }>("SELECT payload FROM sale_record WHERE status = 'finalizada' ORDER BY created_at")).map(
    (r) => JSON.parse(r.payload) as Sale,
  );
  const contingency = await database.select<{ payload: string }>("SELECT payload FROM outbox WHERE type = 'nfce.contingencia' ORDER BY id");
  const kept = await kvGet(database, kvKeys.lastNfce);
  const newest = finalised.at(-1) ?? null;
  return {
    pendingCharges: (await readPendingCharges(database)).map((c) => c.key),
    pendingNfce: (await readPendingNfce(database)).map((p) => p.saleId),
    openSale: { id: open.id, charges: ids(open) },
    finalised: finalised.map((sale) => ({ id: sale.id, charges: ids(sale) })),
    orphans: (await readOrphanCharges(database)).map((o) => o.chargeId),
    contingency: contingency.map((r) => JSON.parse(r.payload) as { saleId: string; chave: string }).map(({ saleId, chave }) => ({ saleId, chave })),
    lastNfce: kept ? (JSON.parse(kept) as { saleId: string; nfce: { status: string; chave: string } }) : null,
    reprint: newest ? { saleId: newest.id, nfce: await readRememberedNfce(database, newest.id) } : null,
  };
}

(globalThis as Record<string, unknown>).varuPayment = {
  setup,
  mount,
  view,
  books,
  stageSale,
  startFinishing,
  crashState,
  benchFinish,
  benchWrite,
  benchCalls,
  benchFillDay,
  benchCashReads,
  benchSellOnScreen,
  remount,
  storeContingencyKit,
  fiscalStory,
  pushNow,
  stageUnpaid,
  startTefSale,
  tefState,
  startGatewayPix,
  cancelSaleAfterCharge,
  cancelOpenSale,
  settleTefNow,
  payByTefAndLeave,
  recordStatus,
  orphanState,
  chargeThrough,
  finishThrough,
  carryNow,
  checkoutBooks,
};
