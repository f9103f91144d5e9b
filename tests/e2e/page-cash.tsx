// Bundled by the cash menu's end-to-end run and injected into the real host's page:
// seeds a register with a cash session worked by hand (a float, cash sales with
// change, a credit-card sale with interest), mounts the application root with the
// receipt printer on a loopback port, and reads back the screen and the books.
import { newId } from "../../web/data/ids";
import type { LocalDb } from "../../web/data/localDb";
import { openLocalDb } from "../../web/data/openLocalDb";
import { openCash, readOpenCashSession } from "../../web/domain/cash";
import type { Operator } from "../../web/records/operators";
import { setCurrentOperator } from "../../web/domain/operatorCurrent";
import { addPayment, finalizeSaleStatements, type Payment } from "../../web/domain/payments";
import type { Sale, SaleLine } from "../../web/domain/sale";
import type { SaleSession } from "../../web/screens/sale/saleSession";
import { mountApp, overlayElement, readRegisterSession, seedOperator, seedTerminal } from "./pageApp";

const manager: Operator = { id: "op-cx", name: "Lia Gerente", role: "gerente" };
const ids = { terminalId: "t-cx", storeId: "s-cx" };
let db: LocalDb;
let printerPort = 0;

function line(lineId: string, name: string, unitPriceCents: number, quantity: number): SaleLine {
  return { lineId, productId: "p-" + lineId, name, unit: "UN", unitPriceCents, quantity, totalCents: unitPriceCents * quantity };
}

async function recordSale(id: string, lines: SaleLine[], payments: Payment[], at: number): Promise<void> {
  const session = (await readOpenCashSession(db))!;
  const sale = payments.reduce((current, payment) => addPayment(current, { id: newId(), ...payment }), { id, lines, selected: null } as Sale);
  await db.batch(finalizeSaleStatements(sale, { cashMovementId: newId(at), operatorId: manager.id, ...ids, cashSessionId: session.id, at }));
}

/**
 * The session of the test: float R$ 100,00; a sale of R$ 37,50 paid with R$ 50,00
 * (change R$ 12,50); two notebooks of R$ 10,00 paid exactly in cash; R$ 100,00 on a
 * credit card in 3 instalments with R$ 5,00 of interest. Answers the sales' ids.
 */
async function setup(port: number): Promise<{ cash: string; notebooks: string; card: string }> {
  printerPort = port;
  db = await openLocalDb();
  await seedTerminal(db, { ...ids, terminalName: "Caixa 2", storeName: "Mercado Conferência" });
  await seedOperator(db, manager);
  await setCurrentOperator(db, manager);
  const opened = Date.now() - 60_000;
  await openCash(db, ids, manager, 10000, opened);
  const sales = {
    cash: "0199c0de-0000-7000-8000-000000000001",
    notebooks: "0199c0de-0000-7000-8000-000000000002",
    card: "0199c0de-0000-7000-8000-000000000003",
  };
  await recordSale(sales.cash, [line("a1", "Queijo", 3750, 1)], [{ method: "dinheiro", amountCents: 5000 }], opened + 1000);
  await recordSale(sales.notebooks, [line("b1", "Caderno", 1000, 2)], [{ method: "dinheiro", amountCents: 2000 }], opened + 2000);
  await recordSale(
    sales.card,
    [line("c1", "Fone", 10000, 1)],
    [{ method: "credito", amountCents: 10000, card: { brand: "Visa", installments: 3, parcelCents: 3500, interestCents: 500 } }],
    opened + 3000,
  );
  return sales;
}

async function readSession(database: LocalDb): Promise<SaleSession> {
  return {
    ...(await readRegisterSession(database)),
    printer: { tipo: "rede", largura: 80, host: "127.0.0.1", porta: printerPort },
    valeDias: 30,
  };
}

/** Mounts the application root over the page's own screen. */
async function mount(): Promise<string> {
  mountApp({ element: overlayElement("cash-root"), db, readSession });
  return "mounted";
}

export interface CashView {
  heading: string;
  dialog: string | null;
  report: string | null;
  message: string;
  focused: string;
  rows: number;
}

async function view(): Promise<CashView> {
  const root = document.getElementById("cash-root") ?? document;
  const focused = document.activeElement;
  return {
    heading: root.querySelector("h1")?.textContent ?? "",
    dialog: root.querySelector('[role="dialog"] h2')?.textContent ?? null,
    report: root.querySelector('[aria-label="Relatório"]')?.textContent ?? null,
    message: root.querySelector("#sale-message")?.textContent ?? "",
    // An entry of a list menu reads OPTION; other elements their label, name or tag.
    focused: !focused
      ? ""
      : focused.getAttribute("role") === "option"
        ? "OPTION"
        : (focused.getAttribute("aria-label") ?? focused.getAttribute("name") ?? focused.tagName),
    rows: root.querySelectorAll(".items tbody tr").length,
  };
}

/** The cash books of the session: its movements in order and its reports. */
async function books(): Promise<{ movements: unknown[]; reports: unknown[]; open: boolean }> {
  return {
    movements: await db.select("SELECT type, amount_cents AS amount, reason FROM cash_movement ORDER BY at, id"),
    reports: await db.select("SELECT type FROM cash_report ORDER BY created_at"),
    open: (await readOpenCashSession(db)) !== null,
  };
}

(globalThis as Record<string, unknown>).varuCash = { setup, mount, view, books };
