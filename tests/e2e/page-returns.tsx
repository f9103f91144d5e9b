// Bundled by the returns end-to-end run and injected into the real host's page:
// records finalised sales in the register's database, shows the returns dialog
// with the sale screen's completion (recording, voucher and cash slip printing),
// and reads back what the books hold; a later sale is paid in part with the
// voucher through the payment screen, finished as the sale screen finishes it.
import { createRoot, type Root } from "react-dom/client";
import type { LocalDb } from "../../web/data/localDb";
import { openLocalDb } from "../../web/data/openLocalDb";
import { openCash, readOpenCashSession } from "../../web/domain/cash";
import type { Operator } from "../../web/records/operators";
import { addPayment, finalizeSaleStatements, readPaymentChecks, removePayment, type Payment, type PaymentChecks } from "../../web/domain/payments";
import { newSale, type Sale, type SaleLine } from "../../web/domain/sale";
import { newId } from "../../web/data/ids";
import { ModalFrame } from "../../web/screens/components/ModalFrame";
import { completeReturn } from "../../web/screens/completeReturn";
import { PAYMENT_TITLE, PaymentScreen } from "../../web/screens/payment/PaymentScreen";
import { finishSale } from "../../web/checkout/finishSale";
import { RETURNS_TITLE, ReturnsFlow } from "../../web/screens/ReturnsFlow";

const manager: Operator = { id: "op-ret", name: "Lia Gerente", role: "gerente" };
const context = { terminalId: "t-ret", storeId: "s-ret" };
let db: LocalDb;
let root: Root | null = null;
let message = "";

function line(lineId: string, name: string, unit: string, unitPriceCents: number, quantity: number, totalCents: number): SaleLine {
  return { lineId, productId: "p-" + lineId, name, unit, unitPriceCents, quantity, totalCents };
}

async function recordSale(lines: SaleLine[], payments: Payment[], checks: PaymentChecks = { now: Date.now() }): Promise<string> {
  const session = (await readOpenCashSession(db))!;
  const id = newId();
  const sale = payments.reduce((current, payment) => addPayment(current, { id: newId(), ...payment }, checks), { id, lines, selected: null } as Sale);
  await db.batch(finalizeSaleStatements(sale, { cashMovementId: newId(), operatorId: manager.id, ...context, cashSessionId: session.id, at: Date.now() }));
  return id;
}

/** Two paid sales: shirts and a weighed cheese (R$ 70,00), and a cap (R$ 50,00). */
async function setup(): Promise<{ a: string; b: string }> {
  db = await openLocalDb();
  await db.execute("INSERT OR REPLACE INTO operator (id, name, role, pin_hash) VALUES (?, ?, ?, 'x')", [manager.id, manager.name, manager.role]);
  if ((await readOpenCashSession(db)) === null) await openCash(db, context, manager, 10000, Date.now());
  const a = await recordSale(
    [line("a1", "Camiseta", "UN", 2000, 2, 4000), line("a2", "Queijo minas", "KG", 4000, 0.75, 3000)],
    [{ method: "dinheiro", amountCents: 7000 }],
  );
  const b = await recordSale([line("b1", "Boné", "UN", 5000, 1, 5000)], [{ method: "dinheiro", amountCents: 5000 }]);
  return { a, b };
}

/** A fresh React root over the page's own, with the message line cleared. */
function freshRoot(): { render: Root["render"]; close: () => void } {
  let element = document.getElementById("returns-root");
  if (!element) {
    element = document.createElement("div");
    element.id = "returns-root";
    document.body.append(element);
    const old = document.getElementById("root");
    if (old) old.style.display = "none";
  }
  root?.unmount();
  root = createRoot(element);
  message = "";
  const close = () => {
    root?.unmount();
    root = null;
  };
  return { render: (node) => root?.render(node), close };
}

/** Opens the returns dialog as the sale screen does, with a scanned code or none. */
async function open(printerPort: number, codigo: string | null): Promise<string> {
  const cash = await readOpenCashSession(db);
  const { render, close } = freshRoot();
  const screen = {
    db,
    printer: { tipo: "rede", largura: 80, host: "127.0.0.1", porta: printerPort },
    storeName: "Loja Teste",
    terminalName: "Caixa 1",
    operatorName: manager.name,
    closeDialog: close,
    sound: () => undefined,
    showMessage: (text: string) => (message = text),
  };
  render(
    <ModalFrame title={RETURNS_TITLE} onClose={close}>
      <ReturnsFlow
        db={db}
        session={{ valeDias: 30, cash: cash ? { id: cash.id } : null, terminalId: context.terminalId, storeId: context.storeId }}
        operator={manager}
        codigoInicial={codigo}
        onDone={(ret, returnable) => completeReturn(screen, ret, returnable)}
      />
    </ModalFrame>,
  );
  return "open";
}

async function view(): Promise<{ open: boolean; text: string; focused: string; message: string }> {
  const dialog = document.querySelector('[role="dialog"]');
  const focused = document.activeElement;
  return {
    open: dialog !== null,
    text: dialog?.textContent ?? "",
    focused: focused ? (focused.getAttribute("aria-label") ?? focused.getAttribute("name") ?? focused.tagName) : "",
    message,
  };
}

/** What the books hold of the returns, their cash movements and vouchers. */
async function books(): Promise<{ returns: unknown[]; movements: unknown[]; vouchers: unknown[] }> {
  return {
    returns: (await db.select<{ payload: string }>("SELECT payload FROM sale_return ORDER BY rowid")).map((r) => JSON.parse(r.payload)),
    movements: await db.select("SELECT type, amount_cents AS amount, reason FROM cash_movement WHERE type = 'devolucao'"),
    vouchers: await db.select("SELECT code, balance_cents AS balance FROM voucher"),
  };
}

/**
 * Opens the payment screen on a new R$ 80,00 sale as the sale screen does: a
 * payment goes on the sale after the books' checks (the voucher's balance), and
 * "Finalizar venda" records it through the sale screen's finishing.
 */
async function pay(): Promise<string> {
  const cash = (await readOpenCashSession(db))!;
  const { render, close } = freshRoot();
  let sale: Sale = { ...newSale(newId()), lines: [line("c1", "Calça", "UN", 8000, 1, 8000)] };
  const settings = {
    cashSessionId: cash.id,
    operatorId: manager.id,
    ...context,
    fidelidade: null,
    fiscal: { mode: "nao_fiscal" as const, environment: "homologacao" },
    printer: { tipo: "nenhuma" },
    receipt: { impressao: "nenhuma" },
  };
  const show = () =>
    render(
      <ModalFrame title={PAYMENT_TITLE} onClose={close}>
        <PaymentScreen
          db={db}
          session={{ operator: manager }}
          sale={sale}
          onAdd={async (payment) => {
            sale = addPayment(sale, { id: newId(), ...payment }, await readPaymentChecks(db, sale, payment, Date.now()));
            show();
            return null;
          }}
          onRemove={(paymentId) => {
            sale = removePayment(sale, paymentId);
            show();
          }}
          onFinish={async () =>
            (
              await finishSale({
                db,
                sale,
                settings,
                now: () => Date.now(),
                newId,
                newSale: () => newSale(newId()),
                settled: async () => undefined,
                showNextSale: () => undefined,
                closeDialog: close,
                signalFeedback: () => undefined,
                setLastSale: () => undefined,
                say: (text) => (message = text),
                requestNfce: () => Promise.reject(new Error("sem NFC-e neste caixa")),
                nfceTimeoutMs: 0,
                issueContingency: async () => null,
                printReceipt: () => undefined,
                openDrawer: () => undefined,
                askPrint: () => undefined,
              })
            ).text
          }
          newId={() => newId()}
          now={() => Date.now()}
        />
      </ModalFrame>,
    );
  show();
  return sale.id;
}

/** The payments of a recorded sale and what is left on a voucher. */
async function paidWith(saleId: string, code: string): Promise<{ payments: [string, number][]; saldo: number }> {
  const [record] = await db.select<{ payload: string }>("SELECT payload FROM sale_record WHERE id = ? AND status = 'finalizada'", [saleId]);
  const sale = JSON.parse(record.payload) as Sale;
  const [voucher] = await db.select<{ balance: number }>("SELECT balance_cents AS balance FROM voucher WHERE code = ?", [code]);
  return { payments: (sale.payments ?? []).map((p) => [p.method, p.amountCents]), saldo: voucher.balance };
}

(globalThis as Record<string, unknown>).varuReturns = { setup, open, view, books, pay, paidWith };
