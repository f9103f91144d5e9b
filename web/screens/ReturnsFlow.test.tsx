// @vitest-environment jsdom
import { act, cleanup, getDefaultNormalizer, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { openCash, readOpenCashSession } from "../domain/cash";
import type { Operator } from "../records/operators";
import { addPayment, finalizeSaleStatements, type Payment } from "../domain/payments";
import type { RemoteSalesLookup, ReturnableSale, SaleReturn } from "../domain/returns";
import type { Sale, SaleLine } from "../domain/sale";
import { makeLine, makeSale } from "../domain/testing/saleBuilders";
import { quickPinHash } from "../domain/testing/quickPinHash";
import { ModalFrame } from "./components/ModalFrame";
import { completeReturn, type ReturnScreen } from "./completeReturn";
import { formatDateTime } from "./returnItems";
import { RETURNS_TITLE, ReturnsFlow, type ReturnsFlowProps } from "./ReturnsFlow";
import { RETURN_EVENT } from "./scannedCodeEvents";

const NBSP = "\u00a0";
// Money keeps its no-break space: texts are matched as written.
const asWritten = { normalizer: getDefaultNormalizer({ collapseWhitespace: false }) };
const T0 = 1_780_000_000_000;
const context = { terminalId: "term-1", storeId: "store-1" };
const cashier: Operator = { id: "cx", name: "Caio", role: "operador" };
const manager: Operator = { id: "ger", name: "Gina", role: "gerente" };
const SALE_A = "0199a3b4-0000-7000-8000-00000000000a";
const SALE_B = "0199a3b4-0000-7000-8000-00000000000b";
const SALE_C = "0aaa1111-0000-7000-8000-00000000000c";

let db: NodeLocalDb;
let cashId: string;
beforeEach(async () => {
  db = await openTestDb();
  for (const [op, pin] of [
    [cashier, "2468"],
    [manager, "1357"],
  ] as const) {
    await db.execute("INSERT INTO operator (id, name, role, pin_hash) VALUES (?, ?, ?, ?)", [op.id, op.name, op.role, await quickPinHash(pin)]);
  }
  cashId = (await openCash(db, context, cashier, 10000, T0)).id;
});
afterEach(() => {
  cleanup();
  db.close();
});

const cash = (amountCents: number): Payment => ({ method: "dinheiro", amountCents });

async function recordSale(id: string, lines: SaleLine[], payments: Payment[], at = T0 + 10) {
  const session = (await readOpenCashSession(db))!;
  const customer = { id: "cli-1", name: "Rita", document: null };
  // The customer may take any amount on credit here.
  const credit = { limit: 1_000_000, balance: 0, pending: 0, available: 1_000_000 };
  const sale = payments.reduce((current, payment) => addPayment(current, { id: "pay-1", ...payment }, { now: at, credit }), makeSale(lines, { id, customer }));
  await db.batch(finalizeSaleStatements(sale, { cashMovementId: `mov-${sale.id}`, operatorId: "cx", ...context, cashSessionId: session.id, at }));
}

function realDone() {
  const screenStub: ReturnScreen = {
    db,
    printer: { tipo: "nenhuma", largura: 80 },
    storeName: "Loja",
    closeDialog: vi.fn(),
    sound: vi.fn(),
    showMessage: vi.fn(),
  };
  return vi.fn<ReturnsFlowProps["onDone"]>((ret: SaleReturn, r: ReturnableSale) => completeReturn(screenStub, ret, r));
}

type OnDone = ReturnType<typeof vi.fn<ReturnsFlowProps["onDone"]>>;

function show(props: Partial<Omit<ReturnsFlowProps, "onDone">> & { onDone?: OnDone } = {}) {
  const onDone: OnDone = props.onDone ?? realDone();
  let clock = T0 + 1000;
  const ids: number[] = [];
  const view = render(
    <ModalFrame title={RETURNS_TITLE} onClose={() => undefined}>
      <ReturnsFlow
        db={db}
        session={{ valeDias: 30, cash: { id: cashId }, terminalId: "term-1", storeId: "store-1" }}
        operator={manager}
        now={() => (clock += 1000)}
        newId={(at) => {
          ids.push(at!);
          return `ret-${ids.length}`;
        }}
        newVoucherCode={async () => "VALE-ABC234"}
        {...props}
        onDone={onDone}
      />
    </ModalFrame>,
  );
  return { onDone, ids, view, user: userEvent.setup() };
}

const options = (name: string) => [...screen.getByRole("listbox", { name }).querySelectorAll('[role="option"]')].map((o) => o.textContent);
const rows = <T,>(sql: string) => db.raw.prepare(sql).all() as T[];

async function searchNumber(user: ReturnType<typeof userEvent.setup>, text: string) {
  const field = screen.getByLabelText(/Número da venda/) as HTMLInputElement;
  expect(document.activeElement).toBe(field);
  await user.type(field, text + "{Enter}");
}

describe("ReturnsFlow", () => {
  it("takes back part of a line already partly returned and a weighed line, authorised by PIN, as a voucher", async () => {
    const units = makeLine({ lineId: "u", name: "Camiseta", unitPriceCents: 2000, quantity: 2 });
    const weighed = makeLine({ lineId: "w", name: "Queijo", unit: "KG", unitPriceCents: 4000, quantity: 0.75, totalCents: 3000 });
    await recordSale(SALE_A, [units, weighed], [cash(7000)]);
    // An earlier return took one shirt.
    const first = show({ operator: manager });
    await searchNumber(first.user, "venda 0199a3b4-0000-7000-8000-00000000000a");
    await first.user.keyboard("+{Enter}");
    await first.user.keyboard("{Enter}");
    await first.user.keyboard("{Enter}");
    await waitFor(() => expect(first.onDone).toHaveBeenCalledTimes(1));
    cleanup();

    const { user, onDone } = show({ operator: cashier });
    await searchNumber(user, "0199A3B4");
    screen.getByText(`Venda de R$${NBSP}70,00 em ${formatDateTime(T0 + 10)}. Escolha o que volta:`, asWritten);
    expect(document.activeElement).toBe(screen.getByRole("listbox", { name: "Itens que voltam" }));
    expect(options("Itens que voltam")).toEqual(["Camiseta · vendido 2 (já voltou 1)—", "Queijo · vendido 0,75—"]);
    await user.keyboard("{Enter}");
    screen.getByText("Escolha pelo menos um item com + (ou seta para a direita)");
    await user.keyboard("++{ArrowDown}{ArrowRight}");
    expect(options("Itens que voltam")).toEqual([
      `Camiseta · vendido 2 (já voltou 1)volta 1 · R$${NBSP}20,00`,
      `Queijo · vendido 0,75volta 0,75 · R$${NBSP}30,00`,
    ]);
    await user.keyboard("-");
    expect(options("Itens que voltam")[1]).toBe("Queijo · vendido 0,75—");
    await user.keyboard("+");
    screen.getByText(`Crédito: R$${NBSP}50,00`, asWritten);
    await user.keyboard("{Enter}");

    screen.getByText(`Devolução de 2 item(ns): R$${NBSP}50,00`, asWritten);
    expect(options("Motivo")).toEqual([
      "Produto com defeito",
      "Tamanho, cor ou modelo errado",
      "Cliente desistiu",
      "Produto vencido ou estragado",
      "Outro motivo…",
    ]);
    await user.keyboard("{ArrowDown}{Enter}");
    await user.keyboard("9999{Enter}");
    await screen.findByText("PIN inválido ou sem permissão para autorizar");
    await user.keyboard("1357{Enter}");

    await screen.findByText(`Crédito de R$${NBSP}50,00: como o cliente recebe?`, asWritten);
    expect(options("Destino da devolução")).toEqual(["Vale-troca (vale 30 dias)Enter", "Devolver em dinheiro (sai da gaveta)"]);
    await user.keyboard("{Enter}");
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    const ret = onDone.mock.calls[0][0];
    expect(ret).toMatchObject({
      saleId: SALE_A,
      destino: "vale",
      totalCents: 5000,
      reason: "Tamanho, cor ou modelo errado",
      by: "cx",
      authorizedBy: "ger",
      cashSessionId: cashId,
      voucher: { code: "VALE-ABC234", valueCents: 5000, expiresAt: ret.at + 30 * 86_400_000 },
    });
    expect(ret.items.map((i) => [i.lineId, i.quantity, i.valueCents])).toEqual([
      ["u", 1, 2000],
      ["w", 0.75, 3000],
    ]);
    expect(rows<{ code: string; balance_cents: number }>("SELECT code, balance_cents FROM voucher").map((v) => v.code)).toContain("VALE-ABC234");
  });

  it("records once when the destination is picked again while the return is being written", async () => {
    await recordSale(SALE_A, [makeLine({ lineId: "u", unitPriceCents: 1000, quantity: 3 })], [cash(3000)]);
    let finish: (answer: string | null) => void = () => undefined;
    const onDone = vi.fn<ReturnsFlowProps["onDone"]>(() => new Promise<string | null>((resolve) => (finish = resolve)));
    const { user, ids } = show({ onDone });
    await searchNumber(user, "0199a3b4");
    await user.keyboard("+{Enter}{Enter}");
    await screen.findByText(/como o cliente recebe/);
    expect(ids).toHaveLength(1);
    const option = screen.getAllByRole("option")[1];
    await user.click(option);
    await user.click(option);
    await user.keyboard("{Enter}");
    expect(onDone).toHaveBeenCalledTimes(1);
    await act(async () => finish("Abra o caixa para devolver em dinheiro"));
    screen.getByText("Abra o caixa para devolver em dinheiro");
    // Picked again after the refusal: the same return, never a second id.
    await user.click(option);
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(2));
    expect(onDone.mock.calls.map((c) => c[0].id)).toEqual(["ret-1", "ret-1"]);
    expect(ids).toHaveLength(1);
  });

  it("refunds in cash only with a cash session open, and records the movement", async () => {
    await recordSale(SALE_A, [makeLine({ lineId: "u", unitPriceCents: 1000, quantity: 1 })], [cash(1000)]);
    const noCash = show({ session: { valeDias: 90, cash: null, terminalId: "term-1", storeId: null } });
    await searchNumber(noCash.user, "0199a3b4");
    await noCash.user.keyboard("+{Enter}{Enter}");
    await screen.findByText(/como o cliente recebe/);
    expect(screen.getAllByRole("option")[1].getAttribute("aria-disabled")).toBe("true");
    cleanup();

    const { user, onDone } = show();
    await searchNumber(user, "0199a3b4");
    await user.keyboard("+{Enter}{Enter}");
    await user.click(await screen.findByText("Devolver em dinheiro (sai da gaveta)"));
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    expect(await onDone.mock.results[0].value).toBeNull();
    expect(
      rows<{ type: string; amount_cents: number }>("SELECT type, amount_cents FROM cash_movement WHERE session_id = '" + cashId + "' AND amount_cents = 1000"),
    ).not.toHaveLength(0);
    expect(rows("SELECT id FROM sale_return")).toHaveLength(1);
  });

  it("returns the serial numbers not yet returned on a second return", async () => {
    const line = makeLine({ lineId: "s", name: "Celular", unitPriceCents: 100000, quantity: 3, serials: ["IMEI-1", "IMEI-2", "IMEI-3"] });
    await recordSale(SALE_A, [line], [cash(300000)]);
    const serialsOf = async (plus: string) => {
      const { user, onDone } = show();
      await searchNumber(user, "0199a3b4");
      await user.keyboard(plus + "{Enter}{Enter}{Enter}");
      await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
      cleanup();
      return onDone.mock.calls[0][0].items[0].serials;
    };
    expect(await serialsOf("+")).toEqual(["IMEI-1"]);
    expect(await serialsOf("++")).toEqual(["IMEI-2", "IMEI-3"]);
  });

  it("lists this register's and another register's sales with the same number", async () => {
    await recordSale(SALE_A, [makeLine({ unitPriceCents: 1000, quantity: 1 })], [cash(1000)], T0 + 10);
    const remoteSale: Partial<Sale> = { id: SALE_B, lines: [makeLine({ lineId: "r1", quantity: 2 })], totalCents: 1000, completedAt: T0 + 20 };
    const findRemoteSales: RemoteSalesLookup = async () => [{ sale: { ...remoteSale, status: "finalizada" }, returns: [] }];
    const { user } = show({ findRemoteSales });
    await searchNumber(user, "0199a3b4");
    await screen.findByText("Mais de uma venda com esse número. Qual é a do cliente?");
    expect(options("Vendas com esse número")).toEqual([
      `${formatDateTime(T0 + 20)} · R$${NBSP}10,00 · 1 item(ns) · outro caixa`,
      `${formatDateTime(T0 + 10)} · R$${NBSP}10,00 · 1 item(ns)`,
    ]);
    await user.keyboard("{Enter}");
    screen.getByText(/\(feita em outro caixa\)\. Escolha o que volta:$/);
  });

  it("starts cleanly at a new sale's items when a receipt is scanned at a later step", async () => {
    await recordSale(SALE_A, [makeLine({ name: "Boné", unitPriceCents: 1000, quantity: 1 })], [cash(1000)]);
    await recordSale(SALE_C, [makeLine({ name: "Meia", unitPriceCents: 500, quantity: 2 })], [cash(1000)]);
    const { user, onDone } = show({ codigoInicial: SALE_A });
    await screen.findByText(/Escolha o que volta/);
    await user.keyboard("+{Enter}{Enter}");
    await screen.findByText(/como o cliente recebe/);
    act(() => {
      window.dispatchEvent(new CustomEvent(RETURN_EVENT, { detail: SALE_C }));
    });
    await waitFor(() => expect(options("Itens que voltam")).toEqual(["Meia · vendido 2—"]));
    await user.keyboard("{Enter}");
    screen.getByText("Escolha pelo menos um item com + (ou seta para a direita)");
    await user.keyboard("+{Enter}");
    // The reason is asked again for the new sale.
    screen.getByText(`Devolução de 1 item(ns): R$${NBSP}5,00`, asWritten);
    expect(onDone).not.toHaveBeenCalled();
  });

  it.each([
    ["a sale on credit", [{ method: "fiado", amountCents: 1000 } as Payment], "0199a3b4", "Venda no fiado ou no crediário: a troca é feita no painel"],
    ["a number too short", [cash(1000)], "0199", 'Digite o número da venda que está no cupom: ao menos 8 letras e números, como em "Venda 0199a3b4-c5d6"'],
    ["an unknown number", [cash(1000)], "0bbbbbbb", "Venda não encontrada neste caixa"],
  ])("shows the refusal for %s and stays at the number", async (_name, payments, typed, text) => {
    await recordSale(SALE_A, [makeLine({ unitPriceCents: 1000, quantity: 1 })], payments);
    const { user } = show();
    await searchNumber(user, typed);
    await screen.findByText(text);
    screen.getByLabelText(/Número da venda/);
  });
});
