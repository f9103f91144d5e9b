// @vitest-environment jsdom
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { kvGet } from "../../data/kv";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { openCash } from "../../domain/cash";
import { customerSyncStatements } from "../../data/customerStore";
import { formatBRL as brl } from "../../domain/money";
import type { Operator } from "../../records/operators";
import { CUSTOMER_LOCKED_TEXT } from "../../domain/saleCustomer";
import { saveCurrentSale, type Sale } from "../../domain/sale";
import { makeLine, makeSale } from "../../domain/testing/saleBuilders";
import { quickPinHash } from "../../domain/testing/quickPinHash";
import { CAFE_EAN, codeField, saleMessage, saleSession, showSaleScreen, storeCafe } from "../testing/saleScreenSetup";
import type { SaleSession } from "./SaleScreen";

const ana: Operator = { id: "op1", name: "Ana", role: "operador" };
const gina: Operator = { id: "g1", name: "Gina", role: "gerente" };

let db: NodeLocalDb;
let printed: Uint8Array[];

beforeEach(async () => {
  db = await openTestDb();
  printed = [];
  await storeCafe(db);
  for (const [op, pin] of [
    [ana, "2468"],
    [gina, "1357"],
  ] as const) {
    await db.execute("INSERT INTO operator (id, name, role, pin_hash) VALUES (?, ?, ?, ?)", [op.id, op.name, op.role, await quickPinHash(pin)]);
  }
});

afterEach(() => {
  cleanup();
  db.close();
});

function show(fields: Partial<SaleSession> = {}) {
  showSaleScreen(db, saleSession(ana, { descontoMaxOperador: 5, ...fields }), {
    tone: () => undefined,
    now: () => new Date(2026, 11, 17, 10, 0),
    openScaleTransport: () => null,
    print: async (printer, job) => {
      if (printer.tipo === "nenhuma") throw new Error("Nenhuma impressora configurada neste caixa");
      printed.push(job);
    },
  });
}

async function addCafe() {
  const field = await codeField();
  field.value = CAFE_EAN;
  fireEvent.submit(field.form!);
  await waitFor(() => expect(screen.getByRole("table").querySelectorAll("tbody tr")).toHaveLength(1));
}

const message = saleMessage;
const key = (k: string, extra: Partial<KeyboardEventInit> = {}) => fireEvent.keyDown(document.body, { key: k, ...extra });
const dialog = (name: string) => screen.findByRole("dialog", { name });
const rows = <T,>(sql: string, params: unknown[] = []) => db.raw.prepare(sql).all(...params) as T[];
const auditEvents = () =>
  rows<{ payload: string }>("SELECT payload FROM outbox WHERE type = 'audit.event' ORDER BY id").map((r) => JSON.parse(r.payload) as Record<string, unknown>);

/** Submits a dialog's form twice in a row, as a doubled Enter does before the first write has finished. */
function submitTwice(input: HTMLInputElement) {
  fireEvent.submit(input.form!);
  fireEvent.submit(input.form!);
}

describe("sale actions: refusals", () => {
  it.each([
    ["F4", {}, "Lance um item antes de dar desconto"],
    ["F6", {}, "Selecione um item com as setas para cancelar"],
    ["Delete", { ctrlKey: true }, "Não há venda para cancelar"],
    ["F9", {}, "Lance um item antes de pagar"],
    ["F3", {}, "Nenhum item para alterar a quantidade"],
  ])("%s on an empty sale says why and opens nothing", async (k, extra, text) => {
    show();
    await codeField();
    key(k, extra);
    await waitFor(() => expect(message()).toBe(text));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([["F4"], ["F5"], ["F6"], ["F8"], ["F10"]])("%s without an operator says so", async (k) => {
    show({ operator: null });
    await codeField();
    key(k);
    await waitFor(() => expect(message()).toBe("Nenhum operador no caixa"));
  });

  it("the drawer without a printer says so; the shortcut map runs the action picked", async () => {
    show();
    await codeField();
    key("F11");
    await waitFor(() => expect(message()).toBe("Impressora: Nenhuma impressora configurada neste caixa"));
    key("F1");
    const map = await dialog("Mapa de atalhos");
    const options = within(map).getAllByRole("option");
    expect(options).toHaveLength(15);
    fireEvent.click(within(map).getByRole("option", { name: /Consultar preço/ }));
    await dialog("Consultar preço");
  });
});

describe("sale actions: discount", () => {
  it("above the operator's limit asks a supervisor's PIN, records who authorised it and replaces the sale's benefit", async () => {
    const withBenefit: Sale = makeSale([makeLine({ productId: "cafe", name: "Café 500g", unitPriceCents: 1890 })], {
      customer: { id: "c1", name: "Bia", document: null },
      discount: { kind: "valor", value: 100, by: "indicacao" },
      beneficio: { id: "b1", descontoCents: 100 },
    });
    await saveCurrentSale(db, withBenefit);
    show();
    await codeField();
    key("F4");
    const box = await dialog("Desconto");
    fireEvent.click(within(box).getByRole("option", { name: /No total da venda/ }));
    const value = (await within(box).findByRole("textbox")) as HTMLInputElement;
    value.value = "10%";
    fireEvent.submit(value.form!);
    const pin = (await within(box).findByLabelText("PIN de quem autoriza")) as HTMLInputElement;
    pin.value = "1357";
    submitTwice(pin);
    await waitFor(() => expect(message()).toBe("Desconto aplicado (autorizado por Gina)"));
    expect(screen.queryByRole("dialog")).toBeNull();
    const saved = JSON.parse((await kvGet(db, "current_sale"))!) as Sale;
    expect(saved).toMatchObject({ discount: { kind: "pct", value: 10, by: "op1", authorizedBy: "g1" }, beneficio: null, fidelidade: null });
    await waitFor(() => expect(auditEvents()).toHaveLength(1));
    expect(auditEvents()[0]).toMatchObject({
      action: "venda.desconto_autorizado",
      actorId: "op1",
      authorizedBy: "g1",
      entityId: withBenefit.id,
      data: { alvo: "venda", item: null, tipo: "pct", valor: 10 },
    });
  });
});

describe("sale actions: hold, cancel", () => {
  it("holds once for a doubled Enter and resumes the held sale", async () => {
    show();
    await addCafe();
    key("F8");
    const box = await dialog("Venda em espera");
    const label = within(box).getByRole("textbox") as HTMLInputElement;
    label.value = "Dona Maria";
    submitTwice(label);
    await waitFor(() => expect(message()).toBe(`Venda de ${brl(1890)} em espera: F8 retoma`));
    expect(rows("SELECT label FROM sale_hold")).toEqual([{ label: "Dona Maria" }]);
    expect(screen.getByRole("table").querySelectorAll("tbody tr")).toHaveLength(0);
    key("F8");
    fireEvent.click(within(await dialog("Venda em espera")).getByRole("option", { name: /Dona Maria/ }));
    await waitFor(() => expect(message()).toBe("Venda retomada"));
    expect(screen.getByRole("table").querySelectorAll("tbody tr")).toHaveLength(1);
    expect(rows("SELECT id FROM sale_hold")).toEqual([]);
  });

  it("cancels an item and then the sale, once each, with their audit events", async () => {
    show({ operator: gina });
    await addCafe();
    key("F6");
    const item = await dialog("Cancelar item");
    const reason = within(item).getAllByRole("option")[0];
    fireEvent.click(reason);
    fireEvent.click(reason);
    await waitFor(() => expect(message()).toBe("Item cancelado: Café 500g"));
    key("Delete", { ctrlKey: true });
    const sale = await dialog("Cancelar venda");
    const first = within(sale).getAllByRole("option")[0];
    fireEvent.click(first);
    fireEvent.click(first);
    await waitFor(() => expect(message()).toBe("Venda cancelada"));
    expect(rows("SELECT status FROM sale_record")).toEqual([{ status: "cancelada" }]);
    expect(auditEvents().map((e) => [e.action, e.authorizedBy])).toEqual([
      ["venda.item_cancelado", "g1"],
      ["venda.cancelada", "g1"],
    ]);
    const saved = JSON.parse((await kvGet(db, "current_sale"))!) as Sale;
    expect(saved.lines).toEqual([]);
  });
});

async function typeCode(text: string) {
  const field = await codeField();
  field.value = text;
  fireEvent.submit(field.form!);
}

describe("scanned comanda and customer cards", () => {
  it("a comanda code opens the comanda dialog, unless the sale has payments", async () => {
    show();
    await typeCode("CMD-12");
    await dialog("Comanda / mesa");
    cleanup();
    await saveCurrentSale(db, makeSale([makeLine()], { payments: [{ id: "p1", method: "dinheiro", amountCents: 100 }] }));
    show();
    await typeCode("CMD-12");
    await waitFor(() => expect(message()).toBe("Venda com pagamento lançado: finalize ou tire os pagamentos (F9)"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a customer card goes through the same step as picking the customer: its message and the benefits offer", async () => {
    const benefit = {
      id: "b9",
      role: "indicador",
      tipo: "valor",
      valor: 500,
      minCompraCents: 0,
      tetoCents: null,
      acumulaPromocao: true,
      expiresAt: Date.now() + 86_400_000,
    };
    await db.batch(customerSyncStatements([{ id: "c2", name: "Caio", balanceCents: 0, loyaltyCode: "ABC234", benefits: [benefit] as never }]));
    await saveCurrentSale(db, makeSale([makeLine()]));
    show();
    await typeCode("CLI-ABC234");
    await dialog("Benefícios do cliente");
    expect(message()).toBe("Cliente: Caio");
    expect((JSON.parse((await kvGet(db, "current_sale"))!) as Sale).customer).toEqual({ id: "c2", name: "Caio", document: null });
  });

  it("a customer card does not replace the customer of a sale with a fiado", async () => {
    await db.batch(customerSyncStatements([{ id: "c2", name: "Caio", balanceCents: 0, loyaltyCode: "ABC234" }]));
    await saveCurrentSale(
      db,
      makeSale([makeLine()], {
        customer: { id: "c1", name: "Bia", document: null },
        payments: [{ id: "p1", method: "fiado", amountCents: 500, customerId: "c1" }],
      }),
    );
    show();
    await typeCode("CLI-ABC234");
    await waitFor(() => expect(message()).toBe(CUSTOMER_LOCKED_TEXT));
    expect((JSON.parse((await kvGet(db, "current_sale"))!) as Sale).customer?.id).toBe("c1");
  });
});

describe("sale actions: customer", () => {
  it("keeps the customer of a sale with a fiado", async () => {
    const withFiado: Sale = makeSale([makeLine({ productId: "cafe", name: "Café 500g", unitPriceCents: 1890 })], {
      customer: { id: "c1", name: "Bia", document: null },
      payments: [{ id: "p1", method: "fiado", amountCents: 1000, customerId: "c1" }],
    });
    await saveCurrentSale(db, withFiado);
    show();
    await codeField();
    key("F5");
    const box = await dialog("Cliente");
    fireEvent.keyDown(within(box).getAllByRole("textbox")[0], { key: "Delete" });
    await within(box).findByText(CUSTOMER_LOCKED_TEXT);
    const saved = JSON.parse((await kvGet(db, "current_sale"))!) as Sale;
    expect(saved.customer?.id).toBe("c1");
  });
});

describe("the end of the last sale", () => {
  it("stays until the next sale takes an item, and a later cancelled sale does not bring it back", async () => {
    const cash = await openCash(db, { terminalId: "t1", storeId: "s1" }, gina, 0, new Date(2026, 11, 17, 9, 0).getTime());
    show({ operator: gina, cash, receipt: { impressao: "nenhuma" } });
    await addCafe();
    key("F9");
    await dialog("Pagamento");
    fireEvent.keyDown(document.activeElement ?? document.body, { key: "1" });
    const field = await waitFor(() => document.querySelector<HTMLInputElement>('input[name="valor"]')!);
    fireEvent.change(field, { target: { value: "20,00" } });
    fireEvent.submit(field.form!);
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("option", { name: /^Finalizar venda/ })));
    fireEvent.click(document.activeElement!);
    const ended = `Venda finalizada: ${brl(1890)} · Troco ${brl(110)}`;
    await waitFor(() => expect(screen.getByText(/^Venda finalizada:/).textContent).toBe(ended));

    await addCafe();
    expect(screen.queryByText(/^Venda finalizada:/)).toBeNull();
    key("Delete", { ctrlKey: true });
    fireEvent.click(within(await dialog("Cancelar venda")).getAllByRole("option")[0]);
    await waitFor(() => expect(message()).toBe("Venda cancelada"));
    expect(screen.queryByText(/^Venda finalizada:/)).toBeNull();
  });
});

describe("a benefit checked again against the lines", () => {
  const tenPercent = {
    id: "b1",
    role: "indicador",
    tipo: "pct",
    valor: 1000,
    minCompraCents: 0,
    tetoCents: null,
    acumulaPromocao: true,
    expiresAt: Date.now() + 86_400_000,
  };

  it("shrinks a redemption to what a resumed sale can take off, spending its points in proportion", async () => {
    await saveCurrentSale(
      db,
      makeSale([makeLine({ unitPriceCents: 600 })], {
        customer: { id: "c1", name: "Bia", document: null },
        discount: { kind: "valor", value: 1000, by: "fidelidade" },
        fidelidade: { resgate: { pontos: 100, descontoCents: 1000 } },
      }),
    );
    show();
    await waitFor(() => expect(message()).toMatch(/^Resgate ajustado: 60 pontos por -R\$\u00a06,00$/));
    const saved = JSON.parse((await kvGet(db, "current_sale"))!) as Sale;
    expect(saved.fidelidade?.resgate).toEqual({ pontos: 60, descontoCents: 600 });
  });

  it("works a percentage benefit out again after a line is added", async () => {
    await db.batch(customerSyncStatements([{ id: "c1", name: "Bia", balanceCents: 0, benefits: [tenPercent] as never }]));
    await saveCurrentSale(
      db,
      makeSale([makeLine({ lineId: "l0", productId: "pao", name: "Pão", unitPriceCents: 1000 })], {
        customer: { id: "c1", name: "Bia", document: null },
        discount: { kind: "pct", value: 10, by: "indicacao" },
        beneficio: { id: "b1", descontoCents: 100 },
      }),
    );
    show();
    const field = await codeField();
    field.value = CAFE_EAN;
    fireEvent.submit(field.form!);
    await waitFor(() => expect(message()).toBe(`Benefício ajustado: -${brl(289)}`));
    expect((JSON.parse((await kvGet(db, "current_sale"))!) as Sale).beneficio).toEqual({ id: "b1", descontoCents: 289 });
  });
});
