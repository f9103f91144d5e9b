// Bundled by the sale screen's end-to-end run and injected into the real host's page:
// seeds the register's database (a paired terminal, an operator, an open cash, a
// catalogue of any size), mounts the application root with the sale screen in place
// of the start screen, and measures each scanned code from its last key to the frame
// that shows its line.
import { kvGet, kvKeys } from "../../web/data/kv";
import type { LocalDb } from "../../web/data/localDb";
import { openLocalDb } from "../../web/data/openLocalDb";
import { countActiveProducts } from "../../web/data/productStore";
import type { Operator } from "../../web/records/operators";
import { readCurrentOperator, setCurrentOperator } from "../../web/domain/operatorCurrent";
import { serialSyncStatements } from "../../web/data/serialStore";
import type { SaleSession } from "../../web/screens/sale/saleSession";
import type { SaleView } from "./sale-steps";
import { mountApp, openCashOnce, overlayElement, productRows, readRegisterSession, saleView, SCALE_OFF, seedOperator, seedTerminal } from "./pageApp";
import { PHONE_EAN, PHONE_SERIAL } from "./sale-codes";

const manager: Operator = { id: "op-e2e", name: "Lia Gerente", role: "gerente" };
/** The numbered catalogue's prices. */
const priceOf = (i: number) => 100 + (i % 9000);

let db: LocalDb | null = null;

/** A paired register with its operator logged in, the cash open and `products` catalogue items. */
async function setup(products: number): Promise<{ products: number }> {
  db = await openLocalDb();
  const now = Date.now();
  if ((await kvGet(db, kvKeys.terminalId)) === null) {
    await seedTerminal(db, { terminalId: "t-e2e", terminalName: "Caixa 1", storeId: "s-e2e", storeName: "Mercado Teste" });
    await seedOperator(db, manager);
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
  await openCashOnce(db, manager, { terminalId: "t-e2e", storeId: "s-e2e" });
  const have = await countActiveProducts(db);
  if (have < products + 2) await db.batch(productRows(0, products, now, priceOf));
  return { products: await countActiveProducts(db) };
}

let serialPort = "";

async function readSession(database: LocalDb): Promise<SaleSession> {
  return {
    ...(await readRegisterSession(database)),
    scaleDevice: SCALE_OFF,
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
  // The last key of a burst, stamped when it was made; then the first frame after its line appears.
  window.addEventListener(
    "keydown",
    (event) => {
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
    },
    { capture: true },
  );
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
  mountApp({ element: overlayElement("sale-root"), db: database, readSession });
  return "mounted";
}

/** The item table as text rows, the message line and the open dialog's title. */
async function view(): Promise<SaleView> {
  const screen = document.getElementById("sale-root") ?? document.getElementById("root") ?? document;
  return saleView(screen);
}

async function takeScans(): Promise<Scan[]> {
  return scans.splice(0);
}

/**
 * The smallest repaint in the same web view, `rounds` times: one character of a small
 * text changed, to the task after the frame that draws it (as the scans are timed from
 * the Enter handled to the task after the line's frame).
 */
async function benchRepaint(rounds: number): Promise<number[]> {
  const mark = document.createElement("span");
  mark.style.cssText = "position: fixed; right: 0; bottom: 0; font-size: 10px";
  mark.textContent = "0";
  document.body.appendChild(mark);
  const times: number[] = [];
  for (let round = 0; round < rounds; round++) {
    await new Promise((done) => setTimeout(done, 30));
    const start = performance.now();
    mark.textContent = String(round % 10);
    await new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    times.push(performance.now() - start);
  }
  mark.remove();
  return times;
}

/**
 * Emptying the focused code field, as a scan's line is drawn with its code gone, `rounds`
 * times: the field holds a digit (drawn, not timed), then is emptied, to the task after
 * the frame that draws it.
 */
async function benchFieldEmptied(rounds: number): Promise<number[]> {
  const field = document.getElementById("code") as HTMLInputElement;
  field.focus();
  const frame = () => new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0)));
  const times: number[] = [];
  for (let round = 0; round < rounds; round++) {
    field.value = "7";
    await frame();
    await new Promise((done) => setTimeout(done, 30));
    const start = performance.now();
    field.value = "";
    await frame();
    times.push(performance.now() - start);
  }
  return times;
}

/** Keeps writing catalogue pages (as a synchronisation applies them) until stopped. */
let syncing = false;
async function startSyncLoad(products: number): Promise<string> {
  const database = db!;
  syncing = true;
  void (async () => {
    let at = 0;
    while (syncing) {
      await database.batch(productRows(at, at + 400, Date.now(), priceOf));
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

(globalThis as Record<string, unknown>).varuSale = { setup, mount, view, takeScans, startSyncLoad, stopSyncLoad, benchRepaint, benchFieldEmptied };
