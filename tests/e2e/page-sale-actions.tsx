// Bundled by the sale actions' end-to-end run and injected into the real host's page:
// seeds a register (a paired terminal, a cashier and a manager with PINs, an open cash,
// a small catalogue, a receipt printer on a loopback port), mounts the application
// root with the sale screen, and reads back the screen and the rows the actions wrote.
import { kvGet, kvKeys, kvPut } from "../../web/data/kv";
import type { LocalDb } from "../../web/data/localDb";
import { openLocalDb } from "../../web/data/openLocalDb";
import type { Operator } from "../../web/records/operators";
import { readCurrentOperator, setCurrentOperator } from "../../web/domain/operatorCurrent";
import { quickPinHash } from "../../web/domain/testing/quickPinHash";
import type { SaleSession } from "../../web/screens/sale/saleSession";
import { pairTerminal } from "../../web/sync/pairing";
import type { SaleView } from "./sale-steps";
import { mountApp, openCashOnce, overlayElement, productRows, readRegisterSession, saleView, SCALE_OFF, seedOperator, seedTerminal } from "./pageApp";

export const cashier: Operator = { id: "op-caixa", name: "Caio Caixa", role: "operador" };
export const manager: Operator = { id: "op-gerente", name: "Gina Gerente", role: "gerente" };

let db: LocalDb | null = null;
let printerPort = 0;

/** A paired register with the cashier logged in, the cash open and three products. */
async function setup(): Promise<string> {
  db = await openLocalDb();
  const now = Date.now();
  if ((await kvGet(db, kvKeys.terminalId)) === null) {
    await seedTerminal(db, { terminalId: "t-e2e", terminalName: "Caixa 1", storeId: "s-e2e", storeName: "Mercado Teste" });
    await seedOperator(db, cashier, await quickPinHash("2468"));
    await seedOperator(db, manager, await quickPinHash("1357"));
    await db.batch(productRows(1, 4, now, (i) => 1000 * i));
  }
  if ((await readCurrentOperator(db)) === null) await setCurrentOperator(db, cashier);
  await openCashOnce(db, cashier, { terminalId: "t-e2e", storeId: "s-e2e" });
  return "ready";
}

async function readSession(database: LocalDb): Promise<SaleSession> {
  return {
    ...(await readRegisterSession(database)),
    scaleDevice: SCALE_OFF,
    printer: { tipo: "rede", host: "127.0.0.1", porta: printerPort, largura: 80 },
    descontoMaxOperador: 5,
    comandaModo: "caixa",
  };
}

/** Mounts the application root over the page's own; `port` is the loopback printer's. */
async function mount(port: number): Promise<string> {
  printerPort = port;
  const database = db ?? (await openLocalDb());
  mountApp({ element: overlayElement("sale-root"), db: database, readSession });
  return "mounted";
}

/** The item rows, the message line and the open dialog's title. */
async function view(): Promise<SaleView> {
  const screen = document.getElementById("sale-root") ?? document;
  return saleView(screen);
}

/** The action bar's buttons as their labels. */
async function actionBar(): Promise<string[]> {
  return [...document.querySelectorAll('#sale-root nav[aria-label="Atalhos"] .action-label')].map((e) => e.textContent ?? "");
}

/** Rows of a read-only query of the register's database. */
async function query(sql: string, params: unknown[] = []): Promise<unknown[]> {
  if (!/^\s*SELECT\b/i.test(sql)) throw new Error("only SELECT");
  return (db ?? (await openLocalDb())).select(sql, params as never);
}

/** Stores a sale in progress as a program would have left it in kv, whatever its values. */
async function storeSale(sale: unknown): Promise<string> {
  await kvPut(db ?? (await openLocalDb()), kvKeys.currentSale, JSON.stringify(sale));
  return "stored";
}

/** Stores a kv value as a damaged file or an older program could have left it: any text. */
async function storeKv(key: string, text: string): Promise<string> {
  await kvPut(db ?? (await openLocalDb()), key, text);
  return "stored";
}

/** Pairs the register with the cloud at `serverUrl` with a one-time code, as the pairing screen does. */
async function pairWith(serverUrl: string, code: string): Promise<string> {
  const paired = await pairTerminal({ db: db ?? (await openLocalDb()), fetch: globalThis.fetch.bind(globalThis), serverUrl, code });
  return paired.terminalId;
}

(globalThis as Record<string, unknown>).varuSaleActions = { setup, mount, view, actionBar, query, storeSale, storeKv, pairWith };
