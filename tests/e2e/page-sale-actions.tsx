// Bundled by the sale actions' end-to-end run and injected into the real host's page:
// seeds a register (a paired terminal, a cashier and a manager with PINs, an open cash,
// a small catalogue, a receipt printer on a loopback port), mounts the application
// root with the sale screen, and reads back the screen and the rows the actions wrote.
import { createRoot } from "react-dom/client";
import { kvGet, kvKeys, kvPut } from "../../web/data/kv";
import type { LocalDb } from "../../web/data/localDb";
import { openLocalDb } from "../../web/data/openLocalDb";
import { openCash, readOpenCashSession } from "../../web/domain/cash";
import { countActiveProducts } from "../../web/data/productStore";
import type { Operator } from "../../web/domain/operators";
import { readCurrentOperator, setCurrentOperator } from "../../web/domain/operatorCurrent";
import { quickPinHash } from "../../web/domain/testing/quickPinHash";
import { AppRoot, type AppServices } from "../../web/screens/AppRoot";
import { SaleScreen, type SaleSession } from "../../web/screens/sale/SaleScreen";
import { eanOf } from "./sale-codes";

export const cashier: Operator = { id: "op-caixa", name: "Caio Caixa", role: "operador" };
export const manager: Operator = { id: "op-gerente", name: "Gina Gerente", role: "gerente" };

let db: LocalDb | null = null;
let printerPort = 0;

/** A paired register with the cashier logged in, the cash open and three products. */
async function setup(): Promise<string> {
  db = await openLocalDb();
  const now = Date.now();
  if ((await kvGet(db, kvKeys.terminalId)) === null) {
    await kvPut(db, kvKeys.terminalId, "t-e2e");
    await kvPut(db, kvKeys.terminalName, "Caixa 1");
    await kvPut(db, kvKeys.storeId, "s-e2e");
    await kvPut(db, kvKeys.storeInfo, JSON.stringify({ name: "Mercado Teste" }));
    for (const [op, pin] of [
      [cashier, "2468"],
      [manager, "1357"],
    ] as const) {
      await db.execute("INSERT OR REPLACE INTO operator (id, name, role, pin_hash) VALUES (?, ?, ?, ?)", [op.id, op.name, op.role, await quickPinHash(pin)]);
    }
    for (let i = 1; i <= 3; i++) {
      await db.batch([
        {
          sql: "INSERT OR REPLACE INTO product (id, name, name_search, internal_code, price_cents, unit, active, updated_at) VALUES (?, ?, ?, ?, ?, 'UN', 1, ?)",
          params: [`p${i}`, `Produto ${i}`, `produto ${i}`, `i${i}`, 1000 * i, now],
        },
        { sql: "INSERT OR REPLACE INTO product_barcode (code, product_id, quantity) VALUES (?, ?, 1)", params: [eanOf(i), `p${i}`] },
      ]);
    }
  }
  if ((await readCurrentOperator(db)) === null) await setCurrentOperator(db, cashier);
  if ((await readOpenCashSession(db)) === null) await openCash(db, { terminalId: "t-e2e", storeId: "s-e2e" }, cashier, 10000, Date.now());
  return "ready";
}

async function readSession(database: LocalDb): Promise<SaleSession> {
  const storeInfo = await kvGet(database, kvKeys.storeInfo);
  const terminalId = await kvGet(database, kvKeys.terminalId);
  return {
    paired: terminalId !== null,
    revoked: false,
    terminalId,
    terminalName: await kvGet(database, kvKeys.terminalName),
    storeId: await kvGet(database, kvKeys.storeId),
    storeInfo: storeInfo ? (JSON.parse(storeInfo) as { name: string }) : null,
    operator: await readCurrentOperator(database),
    cash: await readOpenCashSession(database),
    updateWindow: { inicio: "02:00", fim: "05:00" },
    brand: { color: null, logo: null, logoNoEscuro: false },
    activeProducts: await countActiveProducts(database),
    scaleDevice: { enabled: false, protocol: "toledo", port: "", baudRate: 9600 } as SaleSession["scaleDevice"],
    printer: { tipo: "rede", host: "127.0.0.1", porta: printerPort, largura: 80 },
    descontoMaxOperador: 5,
    comandaModo: "caixa",
  };
}

/** Mounts the application root over the page's own; `port` is the loopback printer's. */
async function mount(port: number): Promise<string> {
  printerPort = port;
  const database = db ?? (await openLocalDb());
  const services: AppServices<SaleSession> = {
    startApp: async () => database,
    rollbackWanted: () => false,
    loadSessionState: readSession,
    resetBootHealth: async () => undefined,
    settleAtStart: async () => undefined,
    synchronise: async () => "Sincronizado",
    checkForUpdate: async () => null,
    runInstallCheck: async () => ({ kind: "waiting" }),
    fetch: () => Promise.reject(new TypeError("sem rede")),
    now: () => Date.now(),
  };
  const old = document.getElementById("root");
  if (old) old.style.display = "none";
  const element = document.createElement("div");
  element.id = "sale-root";
  document.body.append(element);
  createRoot(element).render(<AppRoot services={services} saleScreen={SaleScreen} />);
  return "mounted";
}

/** The item rows, the message line and the open dialog's title. */
async function view(): Promise<{ loaded: boolean; rows: string[][]; message: string; dialog: string | null }> {
  const screen = document.getElementById("sale-root") ?? document;
  const rows = [...screen.querySelectorAll(".items tbody tr")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent ?? ""));
  const message = screen.querySelector("#sale-message")?.textContent ?? "";
  const dialog = screen.querySelector('[role="dialog"] h2')?.textContent ?? null;
  return { loaded: screen.querySelector("#code") !== null, rows, message, dialog };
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

(globalThis as Record<string, unknown>).varuSaleActions = { setup, mount, view, actionBar, query, storeSale };
