// What the page scripts of the end-to-end runs share when they work the register
// inside the real host's page: seeding its database (a paired terminal, operators,
// a numbered catalogue, an open cash), the session the application root reads
// back from it, and the root (with the sale screen) mounted over the page's own.
import type { ComponentType } from "react";
import { createRoot, type Root } from "react-dom/client";
import { kvGet, kvKeys, kvPut } from "../../web/data/kv";
import type { LocalDb, Statement } from "../../web/data/localDb";
import { countActiveProducts } from "../../web/data/productStore";
import { openCash, readOpenCashSession } from "../../web/domain/cash";
import { readCurrentOperator } from "../../web/domain/operatorCurrent";
import type { Operator } from "../../web/records/operators";
import { AppRoot, type AppServices } from "../../web/screens/root/AppRoot";
import type { SaleScreenProps } from "../../web/screens/rootSession";
import { SaleScreen } from "../../web/screens/sale/SaleScreen";
import type { SaleSession } from "../../web/screens/sale/saleSession";
import { eanOf } from "./sale-codes";
import type { SaleView } from "./sale-steps";

export interface SeedTerminal {
  terminalId: string;
  terminalName: string;
  storeId: string;
  storeName: string;
}

/** The kv values of a register paired as `terminal`. */
export async function seedTerminal(db: LocalDb, terminal: SeedTerminal): Promise<void> {
  await kvPut(db, kvKeys.terminalId, terminal.terminalId);
  await kvPut(db, kvKeys.terminalName, terminal.terminalName);
  await kvPut(db, kvKeys.storeId, terminal.storeId);
  await kvPut(db, kvKeys.storeInfo, JSON.stringify({ name: terminal.storeName }));
}

/** Stores an operator with `pinHash` ("x" by default: nobody logs in as them by PIN). */
export async function seedOperator(db: LocalDb, operator: Operator, pinHash = "x"): Promise<void> {
  await db.execute("INSERT OR REPLACE INTO operator (id, name, role, pin_hash) VALUES (?, ?, ?, ?)", [operator.id, operator.name, operator.role, pinHash]);
}

/** Catalogue rows written per statement. */
const ROWS_PER_STATEMENT = 400;

/**
 * Products `from` to `to - 1` of the numbered catalogue, product i being `p<i>`,
 * "Produto <i>" with internal code `i<i>`, sold by the unit at `priceOf(i)` and read
 * by the barcode `eanOf(i)`; written as multi-row statements.
 */
export function productRows(from: number, to: number, now: number, priceOf: (i: number) => number): Statement[] {
  const statements: Statement[] = [];
  for (let start = from; start < to; start += ROWS_PER_STATEMENT) {
    const end = Math.min(to, start + ROWS_PER_STATEMENT);
    const products: (string | number)[] = [];
    const barcodes: (string | number)[] = [];
    for (let i = start; i < end; i++) {
      const name = `Produto ${i}`;
      products.push(`p${i}`, name, name.toLowerCase(), `i${i}`, priceOf(i), "UN", 1, now);
      barcodes.push(eanOf(i), `p${i}`, 1);
    }
    const n = end - start;
    statements.push({
      sql:
        "INSERT OR REPLACE INTO product (id, name, name_search, internal_code, price_cents, unit, active, updated_at) VALUES " +
        Array(n).fill("(?, ?, ?, ?, ?, ?, ?, ?)").join(", "),
      params: products,
    });
    statements.push({
      sql: "INSERT OR REPLACE INTO product_barcode (code, product_id, quantity) VALUES " + Array(n).fill("(?, ?, ?)").join(", "),
      params: barcodes,
    });
  }
  return statements;
}

/** Opens a cash of R$ 100,00 by `operator` unless one is open. */
export async function openCashOnce(db: LocalDb, operator: Operator, terminal: { terminalId: string; storeId: string }): Promise<void> {
  if ((await readOpenCashSession(db)) === null) await openCash(db, terminal, operator, 10000, Date.now());
}

/**
 * The session as the register's database holds it (terminal, store, operator logged
 * in, open cash, catalogue size), no devices set; a page adds its own settings.
 */
export async function readRegisterSession(db: LocalDb): Promise<SaleSession> {
  const storeInfo = await kvGet(db, kvKeys.storeInfo);
  const terminalId = await kvGet(db, kvKeys.terminalId);
  return {
    paired: terminalId !== null,
    revoked: false,
    terminalId,
    terminalName: await kvGet(db, kvKeys.terminalName),
    storeId: await kvGet(db, kvKeys.storeId),
    storeInfo: storeInfo ? (JSON.parse(storeInfo) as { name: string }) : null,
    operator: await readCurrentOperator(db),
    cash: await readOpenCashSession(db),
    updateWindow: { inicio: "02:00", fim: "05:00" },
    brand: { color: null, logo: null, logoNoEscuro: false },
    activeProducts: await countActiveProducts(db),
  };
}

/** A register whose scale is off, as the sale screen reads it. */
export const SCALE_OFF = { enabled: false, protocol: "toledo", port: "", baudRate: 9600 } as SaleSession["scaleDevice"];

/** A new element `id` over the page's own root, which is hidden. */
export function overlayElement(id: string): HTMLElement {
  const old = document.getElementById("root");
  if (old) old.style.display = "none";
  const element = document.createElement("div");
  element.id = id;
  document.body.append(element);
  return element;
}

export interface MountAppOptions {
  /** The element the root is drawn in (see `overlayElement`). */
  element: HTMLElement;
  db: LocalDb;
  readSession: (db: LocalDb) => Promise<SaleSession>;
  /** The cloud's; by default every request fails as without a network. */
  fetch?: typeof fetch;
  /** What the root settles once the database is open (nothing by default). */
  settleAtStart?: AppServices<SaleSession>["settleAtStart"];
  /** The sale screen (`SaleScreen` by default). */
  saleScreen?: ComponentType<SaleScreenProps<SaleSession>>;
}

/**
 * The application root with the sale screen over `db`: no synchronisation, update
 * or install check reaches anything, the session is what `readSession` reads.
 */
export function mountApp({ element, db, readSession, fetch, settleAtStart, saleScreen }: MountAppOptions): Root {
  const services: AppServices<SaleSession> = {
    startApp: async () => db,
    rollbackWanted: () => false,
    loadSessionState: readSession,
    resetBootHealth: async () => undefined,
    settleAtStart: settleAtStart ?? (async () => undefined),
    synchronise: async () => "Sincronizado",
    checkForUpdate: async () => null,
    runInstallCheck: async () => ({ kind: "waiting" }),
    fetch: fetch ?? (() => Promise.reject(new TypeError("sem rede"))),
    now: () => Date.now(),
  };
  const root = createRoot(element);
  root.render(<AppRoot services={services} saleScreen={saleScreen ?? SaleScreen} />);
  return root;
}

/** The sale screen under `screen`: whether it takes codes, its item rows as texts, the message line, the open dialog's title. */
export function saleView(screen: ParentNode): SaleView {
  const rows = [...screen.querySelectorAll(".items tbody tr")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent ?? ""));
  const message = screen.querySelector("#sale-message")?.textContent ?? "";
  const dialog = screen.querySelector('[role="dialog"] h2')?.textContent ?? null;
  return { loaded: screen.querySelector("#code") !== null, rows, message, dialog };
}
