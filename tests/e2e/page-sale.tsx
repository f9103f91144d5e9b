// Bundled by the sale screen's end-to-end run and injected into the real host's page:
// seeds the register's database (a paired terminal, an operator, an open cash, a
// catalogue of any size), mounts the application root with the sale screen in place
// of the start screen, and measures each scanned code from its last key to the frame
// that shows its line.
import { createRoot } from "react-dom/client";
import { kvGet, kvKeys, kvPut } from "../../web/data/kv";
import type { LocalDb, Statement } from "../../web/data/localDb";
import { openLocalDb } from "../../web/data/openLocalDb";
import { openCash, readOpenCashSession } from "../../web/domain/cash";
import { countActiveProducts } from "../../web/data/productStore";
import type { Operator } from "../../web/domain/operators";
import { readCurrentOperator, setCurrentOperator } from "../../web/domain/operatorCurrent";
import { serialSyncStatements } from "../../web/data/serialStore";
import { AppRoot, type AppServices } from "../../web/screens/AppRoot";
import { SaleScreen, type SaleSession } from "../../web/screens/sale/SaleScreen";
import { eanOf, PHONE_EAN, PHONE_SERIAL } from "./sale-codes";

const manager: Operator = { id: "op-e2e", name: "Lia Gerente", role: "gerente" };
const ROWS_PER_STATEMENT = 400;


function productRows(from: number, to: number, now: number): Statement[] {
  const statements: Statement[] = [];
  for (let start = from; start < to; start += ROWS_PER_STATEMENT) {
    const end = Math.min(to, start + ROWS_PER_STATEMENT);
    const products: (string | number)[] = [];
    const barcodes: (string | number)[] = [];
    for (let i = start; i < end; i++) {
      const name = `Produto ${i}`;
      products.push(`p${i}`, name, name.toLowerCase(), `i${i}`, 100 + (i % 9000), "UN", 1, now);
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

let db: LocalDb | null = null;

/** A paired register with its operator logged in, the cash open and `products` catalogue items. */
async function setup(products: number): Promise<{ products: number }> {
  db = await openLocalDb();
  const now = Date.now();
  if ((await kvGet(db, kvKeys.terminalId)) === null) {
    await kvPut(db, kvKeys.terminalId, "t-e2e");
    await kvPut(db, kvKeys.terminalName, "Caixa 1");
    await kvPut(db, kvKeys.storeId, "s-e2e");
    await kvPut(db, kvKeys.storeInfo, JSON.stringify({ name: "Mercado Teste" }));
    await db.execute("INSERT OR REPLACE INTO operator (id, name, role, pin_hash) VALUES (?, ?, ?, 'x')", [manager.id, manager.name, manager.role]);
    await db.batch([
      {
        sql:
          "INSERT OR REPLACE INTO product (id, name, name_search, internal_code, price_cents, unit, active, updated_at, serial_control) VALUES " +
          "('queijo', 'Queijo minas', 'queijo minas', '123', 4990, 'KG', 1, ?, 0), ('celular', 'Celular X', 'celular x', 'cel', 99900, 'UN', 1, ?, 1)",
        params: [now, now],
      },
      { sql: "INSERT OR REPLACE INTO product_barcode (code, product_id, quantity) VALUES (?, 'celular', 1)", params: [PHONE_EAN] },
      ...serialSyncStatements([{ serial: PHONE_SERIAL, productId: "celular" }]),
    ]);
  }
  if ((await readCurrentOperator(db)) === null) await setCurrentOperator(db, manager);
  if ((await readOpenCashSession(db)) === null) await openCash(db, { terminalId: "t-e2e", storeId: "s-e2e" }, manager, 10000, Date.now());
  const have = await countActiveProducts(db);
  if (have < products + 2) await db.batch(productRows(0, products, now));
  return { products: await countActiveProducts(db) };
}

let serialPort = "";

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
    serialScanner: serialPort ? { enabled: true, port: serialPort, baudRate: 9600 } : undefined,
  };
}

interface Scan {
  /** From the Enter's own time stamp to the DOM change that adds the line. */
  dom: number;
  /** From the Enter's own time stamp to the next frame after it. */
  frame: number;
  /** From the page handling the Enter (not its time stamp) to the DOM change. */
  fromHandled: number;
  /** Wall-clock times (ms since the epoch, the clock the bench process reads too). */
  wall: {
    /** The burst's first key, as the page handled it. */
    firstKey: number;
    /** The Enter's time stamp, read against the page's time origin. */
    enterStamp: number;
    /** The page handling the Enter (the first listener on the window). */
    enterHandled: number;
    /** The DOM change that adds the line. */
    dom: number;
    /** The frame that draws it (its animation-frame callback). */
    frame: number;
    /** The task after that frame: the line is on screen. */
    painted: number;
  };
}

const scans: Scan[] = [];
let lastEnter = 0;
/** Whether a key came since the last Enter: the next key starts a burst. */
let inBurst = false;
const burst = { firstKey: 0, enterStamp: 0, enterHandled: 0 };

/** Mounts the application root over the start screen; `port` names the serial reader's device. */
async function mount(port = ""): Promise<string> {
  serialPort = port;
  // A register that was already set up shows its sale screen from the page's own root.
  const own = document.querySelector("#root #code") !== null;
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
  // The last key of a burst, stamped when it was made; then the first frame after its line appears.
  window.addEventListener("keydown", (event) => {
    const wall = Date.now();
    if (event.key !== "Enter" && !inBurst) {
      burst.firstKey = wall;
      inBurst = true;
    }
    if (event.key === "Enter") {
      inBurst = false;
      lastEnter = event.timeStamp;
      enterHandled = performance.now();
      burst.enterStamp = performance.timeOrigin + event.timeStamp;
      burst.enterHandled = wall;
    }
  }, { capture: true });
  let rows = 0;
  let enterHandled = 0;
  new MutationObserver(() => {
    const now = document.querySelectorAll(".items tbody tr").length;
    if (now <= rows) return;
    rows = now;
    const dom = performance.now() - lastEnter;
    const fromHandled = performance.now() - enterHandled;
    const wall = { ...burst, dom: Date.now(), frame: 0, painted: 0 };
    requestAnimationFrame(() => {
      wall.frame = Date.now();
      const frame = performance.now() - lastEnter;
      setTimeout(() => {
        wall.painted = Date.now();
        scans.push({ dom, frame, fromHandled, wall });
      }, 0);
    });
  }).observe(document.body, { childList: true, subtree: true });
  if (own) return "own";
  const old = document.getElementById("root");
  if (old) old.style.display = "none";
  const element = document.createElement("div");
  element.id = "sale-root";
  document.body.append(element);
  createRoot(element).render(<AppRoot services={services} saleScreen={SaleScreen} />);
  return "mounted";
}

/** The item table as text rows, the message line and the open dialog's title. */
async function view(): Promise<{ loaded: boolean; rows: string[][]; message: string; dialog: string | null }> {
  const screen = document.getElementById("sale-root") ?? document.getElementById("root") ?? document;
  const rows = [...screen.querySelectorAll(".items tbody tr")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent ?? ""));
  const message = screen.querySelector("#sale-message")?.textContent ?? "";
  const dialog = screen.querySelector('[role="dialog"] h2')?.textContent ?? null;
  return { loaded: screen.querySelector("#code") !== null, rows, message, dialog };
}

async function takeScans(): Promise<Scan[]> {
  return scans.splice(0);
}

/** Keeps writing catalogue pages (as a synchronisation applies them) until stopped. */
let syncing = false;
async function startSyncLoad(products: number): Promise<string> {
  const database = db!;
  syncing = true;
  void (async () => {
    let at = 0;
    while (syncing) {
      await database.batch(productRows(at, at + 400, Date.now()));
      at = (at + 400) % products;
      await new Promise((done) => setTimeout(done, 250));
    }
  })();
  return "started";
}

async function stopSyncLoad(): Promise<string> {
  syncing = false;
  return "stopped";
}

(globalThis as Record<string, unknown>).varuSale = { setup, mount, view, takeScans, startSyncLoad, stopSyncLoad };
