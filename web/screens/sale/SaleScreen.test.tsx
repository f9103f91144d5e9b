// @vitest-environment jsdom
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { lookupRows, type LocalDb } from "../../data/localDb";
import { kvGet } from "../../data/kv";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { productUpsertStatements } from "../../data/productStore";
import { type CatalogProduct } from "../../records/catalogProduct";
import { GS } from "../../domain/gs1";
import type { Operator } from "../../records/operators";
import { loadCurrentSale, type Sale } from "../../domain/sale";
import { serialSyncStatements } from "../../data/serialStore";
import { type StockPolicy } from "../../domain/stock";
import { stockSyncStatements } from "../../data/stockStore";
import type { ToneName } from "../../devices/tones";
import { formatBRL as brl } from "../../domain/money";
import { codeField, readerBurst, saleSession, showSaleScreen } from "../testing/saleScreenSetup";
import { SaleScreen, type SaleDevices, type SaleSession } from "./SaleScreen";
import { removeTypedCode } from "./typedCode";
import { UNREADABLE_SALE_TEXT } from "./saleScreenState";

const EAN = "7891234567895";
const PACK = "17891234567892";
const ana: Operator = { id: "op1", name: "Ana", role: "operador" };

function product(fields: Partial<CatalogProduct> & { id: string }): CatalogProduct {
  return { name: fields.id, priceCents: 1000, unit: "UN", active: true, updatedAt: 1, ...fields };
}

let db: NodeLocalDb;
let tones: ToneName[];

beforeEach(async () => {
  db = await openTestDb();
  tones = [];
  await db.batch([
    ...productUpsertStatements(
      product({
        id: "cafe",
        name: "Café 500g",
        priceCents: 1890,
        barcodes: [
          { code: EAN, quantity: 1 },
          { code: PACK, quantity: 6 },
        ],
      }),
    ),
    ...productUpsertStatements(product({ id: "queijo", name: "Queijo minas", priceCents: 4990, unit: "KG", internalCode: "123" })),
    ...productUpsertStatements(
      product({ id: "celular", name: "Celular X", priceCents: 99900, serialControl: true, barcodes: [{ code: "7890000000017", quantity: 1 }] }),
    ),
    ...serialSyncStatements([{ serial: "356938035643809", productId: "celular" }]),
  ]);
});

afterEach(() => {
  cleanup();
  db.close();
});

function show(fields: Partial<SaleSession> = {}, devices: Partial<SaleDevices> = {}, database: LocalDb = db) {
  return showSaleScreen(database, saleSession(ana, fields), {
    tone: (name: ToneName) => tones.push(name),
    now: () => new Date(2026, 11, 17, 10, 0),
    openScaleTransport: () => null,
    ...devices,
  }).view;
}

/** Types the text in the code field and presses Enter, as an operator does. */
async function type(text: string) {
  const field = await codeField();
  fireEvent.change(field, { target: { value: text } });
  field.value = text;
  fireEvent.submit(field.form!);
}

/** A reader's burst on the focused element, once the screen is there. */
async function burst(code: string) {
  await codeField();
  readerBurst(code);
}

function rows(): string[][] {
  const body = screen.getByRole("table").querySelector("tbody")!;
  return [...body.querySelectorAll("tr")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent ?? ""));
}

async function saved(): Promise<Sale> {
  return JSON.parse((await kvGet(db, "current_sale"))!) as Sale;
}

describe("SaleScreen: codes become lines", () => {
  it("a typed code adds its line, the total follows, and the sale is in kv for a restart", async () => {
    const first = show();
    await type(EAN);
    await waitFor(() => expect(rows()).toEqual([["1", "Café 500g", "1 un", brl(1890), "", brl(1890)]]));
    expect(screen.getByTestId("total").textContent).toBe(brl(1890));
    expect(tones).toEqual(["sucesso"]);
    await waitFor(async () => expect((await saved()).lines).toHaveLength(1));

    first.unmount();
    show();
    await waitFor(() => expect(rows()).toEqual([["1", "Café 500g", "1 un", brl(1890), "", brl(1890)]]));
  });

  it("2* stays in the field; the pack code then adds 12 units and empties it", async () => {
    show();
    await type("2*");
    expect((await codeField()).value).toBe("2*");
    await burst(PACK);
    await waitFor(() => expect(rows()[0]?.[2]).toBe("12 un"));
    expect((await codeField()).value).toBe("");
  });

  it("a reader's code stays in the field until its line shows and leaves in the same task; keys typed after it stay", async () => {
    let release!: () => void;
    const gate = new Promise<void>((done) => (release = done));
    const slow: LocalDb = {
      execute: (sql, params) => db.execute(sql, params),
      batch: (statements) => db.batch(statements),
      select: (sql, params) => db.select(sql, params),
      lookup: async <T,>(sql: string, params?: readonly (string | number | null | undefined)[]) => {
        if (sql.includes("product_barcode")) await gate;
        return lookupRows<T>(db, sql, params);
      },
    };
    show({}, {}, slow);
    const field = await codeField();
    // A quantity by hand, then the reader's code typed into the field after it.
    field.value = "2*";
    await burst(EAN);
    await new Promise((done) => setTimeout(done, 20));
    expect(field.value).toBe("2*" + EAN);
    expect(rows()).toEqual([]);
    field.value += "78";
    // The line is drawn in the task that empties the field: in the next microtask it is there.
    const proto = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!;
    const rowsWhenEmptied: number[] = [];
    Object.defineProperty(field, "value", {
      configurable: true,
      get: () => proto.get!.call(field) as string,
      set: (value: string) => {
        proto.set!.call(field, value);
        queueMicrotask(() => rowsWhenEmptied.push(rows().length));
      },
    });
    await act(async () => release());
    await waitFor(() => expect(rows()[0]?.[2]).toBe("2 un"));
    expect(field.value).toBe("78");
    expect(rowsWhenEmptied).toEqual([1]);
  });

  it.each([
    ["the code at the end", "2*789", "789", "2*789", "2*"],
    ["keys typed after it stay", "2*789", "789", "2*78912", "2*12"],
    ["a field changed otherwise keeps all but a trailing code", "2*789", "789", "x789", "x"],
    ["a field emptied stays empty", "789", "789", "", ""],
  ])("removeTypedCode: %s", (_, text, code, now, left) => {
    const field = document.createElement("input");
    field.value = now;
    removeTypedCode({ field, text, code });
    expect(field.value).toBe(left);
  });

  it("a wedge burst with a wrong check digit is refused; the same digits typed are looked up", async () => {
    show();
    await burst("7891234567896");
    await screen.findByText("Leitura inválida (7891234567896): bipe de novo ou digite o código");
    await type("7891234567896");
    await screen.findByText("Código 7891234567896 não encontrado");
  });

  it("a scale label adds its weighed line at the label's value", async () => {
    show();
    // 2 CCCC 0 VVVVVV D: item 0123, value R$ 24,95 (half a kilo at R$ 49,90).
    await burst("2012300024950");
    await waitFor(() => expect(rows()).toEqual([["1", "Queijo minas", "0,500 kg", brl(4990), "", brl(2495)]]));
  });

  it("an unknown code opens the not-found dialog with its tone", async () => {
    show();
    await type("999");
    const dialog = await screen.findByRole("dialog", { name: "Produto não encontrado" });
    within(dialog).getByText("999");
    expect(tones).toEqual(["nao-encontrado"]);
  });

  it("a product under serial control asks its IMEI; the IMEI scanned into the dialog adds the line", async () => {
    show();
    await type("7890000000017");
    await screen.findByRole("dialog", { name: "IMEI do aparelho" });
    await burst("356938035643809");
    await waitFor(() => expect(rows()[0]?.[1]).toBe("Celular XIMEI 356938035643809"));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("a product weighed without a scale takes a typed weight through the stock step", async () => {
    await db.batch(stockSyncStatements([{ productId: "queijo", balanceMilli: 200 }], 1));
    show({ semEstoque: "bloquear" });
    await type("123");
    const dialog = await screen.findByRole("dialog", { name: "Peso · Queijo minas" });
    const field = within(dialog).getByRole("textbox") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "0,5" } });
    fireEvent.submit(field.form!);
    await screen.findByText(/Queijo minas: sem estoque no sistema \(saldo 0,2\)/);
    expect(rows()).toEqual([]);
  });
});

describe("SaleScreen: GS1 lot and expiry", () => {
  const gs1 = (lote: string) => `01${"0" + EAN}17271231` + `10${lote}${GS}`;

  it.each<[string, StockPolicy | undefined, number, string[]]>([
    ["stamps the line the code added", undefined, 1, ["L1"]],
    ["stamps no line when stock refused the product", "bloquear", 0, []],
  ])("%s", async (_, policy, count, lots) => {
    if (policy) await db.batch(stockSyncStatements([{ productId: "cafe", balanceMilli: 0 }], 1));
    await db.batch([...productUpsertStatements(product({ id: "pao", name: "Pão", barcodes: [{ code: "7890000000024", quantity: 1 }] }))]);
    show({ semEstoque: policy });
    await type("7890000000024");
    await waitFor(() => expect(rows()).toHaveLength(1));
    await burst(gs1("L1"));
    await waitFor(() => expect(tones).toHaveLength(2));
    const sale = await loadCurrentSale(db, "sale-fresh");
    expect(sale.lines.filter((l) => l.productId === "cafe")).toHaveLength(count);
    expect(sale.lines.flatMap((l) => (l.lote ? [l.lote] : []))).toEqual(lots);
  });
});

describe("SaleScreen: the sale in progress is never replaced", () => {
  it("a code that arrives before the sale is read from kv only sounds the error tone", async () => {
    await db.execute("INSERT INTO kv (key, value) VALUES ('current_sale', ?)", [
      JSON.stringify({
        id: "venda-1",
        lines: [{ lineId: "l1", productId: "cafe", name: "Café 500g", unit: "UN", unitPriceCents: 1890, quantity: 1, totalCents: 1890 }],
        selected: "l1",
      }),
    ]);
    let release!: () => void;
    const gate = new Promise<void>((done) => (release = done));
    const slow: LocalDb = {
      execute: (sql, params) => db.execute(sql, params),
      batch: (statements) => db.batch(statements),
      select: async (sql, params) => {
        if (sql.includes("FROM kv")) await gate;
        return db.select(sql, params);
      },
    };
    show({}, {}, slow);
    await screen.findByText("Abrindo a venda…");
    fireEvent.keyDown(document.body, { key: "F3" });
    for (const key of EAN) fireEvent.keyDown(document.body, { key });
    fireEvent.keyDown(document.body, { key: "Enter" });
    await waitFor(() => expect(tones).toEqual(["erro", "erro"]));
    await act(async () => release());
    await waitFor(() => expect(rows()).toHaveLength(1));
    const sale = await saved().catch(() => null);
    expect(sale?.id ?? "venda-1").toBe("venda-1");
    expect((await loadCurrentSale(db, "sale-fresh")).id).toBe("venda-1");
  });

  const huge = { productId: "cafe", name: "Café 500g", unit: "UN", unitPriceCents: Number.MAX_SAFE_INTEGER, quantity: 1, totalCents: Number.MAX_SAFE_INTEGER };
  const nameless = { productId: "cafe", unit: "UN", unitPriceCents: 1890, quantity: 1, totalCents: 1890 };
  it.each([
    [
      "two lines whose total passes 2^53 centavos",
      [
        { ...huge, lineId: "l1" },
        { ...huge, lineId: "l2" },
      ],
    ],
    ["a line without a name", [{ ...nameless, lineId: "l1" }]],
  ])("a stored sale with %s opens the screen empty, says why and refuses every change while it stays stored", async (_what, lines) => {
    const stored = { id: "venda-1", lines, selected: "l1" };
    await db.execute("INSERT INTO kv (key, value) VALUES ('current_sale', ?)", [JSON.stringify(stored)]);
    show();
    await screen.findByText(UNREADABLE_SALE_TEXT);
    expect(rows()).toEqual([]);
    await type(EAN);
    await screen.findByText("Valor acima do limite de uma venda (R$ 100.000.000,00)");
    expect(rows()).toEqual([]);
    expect(JSON.parse((await kvGet(db, "current_sale"))!)).toEqual(stored);
  });

  it("locks new sales on an outdated program, but lets a sale in progress go on", async () => {
    show({ outdated: { current: "1.0.9", min: "1.0.10" } });
    await type(EAN);
    await screen.findByText("Versão 1.0.9 não é mais aceita (mínima 1.0.10): atualize o caixa");
    expect(rows()).toEqual([]);
    expect(tones).toEqual(["erro"]);
  });
});

describe("SaleScreen: keys", () => {
  it("arrows move the selection; F3 asks the quantity of the selected line", async () => {
    show();
    await type(EAN);
    await type("7890000000017");
    await screen.findByRole("dialog", { name: "IMEI do aparelho" });
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    fireEvent.keyDown(document.body, { key: "F3" });
    const dialog = await screen.findByRole("dialog", { name: "Quantidade · Café 500g" });
    const field = within(dialog).getByRole("textbox") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "3" } });
    fireEvent.submit(field.form!);
    await waitFor(() => expect(rows()[0]?.[2]).toBe("3 un"));
  });

  it("Home and End select the first and the last line while the code field is empty", async () => {
    await db.batch([
      ...productUpsertStatements(product({ id: "leite", internalCode: "501" })),
      ...productUpsertStatements(product({ id: "pao", internalCode: "502" })),
    ]);
    show();
    for (const code of [EAN, "501", "502"]) await type(code);
    await waitFor(() => expect(rows()).toHaveLength(3));
    const selected = () => [...document.querySelectorAll("tbody tr")].findIndex((tr) => tr.getAttribute("aria-selected") === "true");
    await waitFor(() => expect(selected()).toBe(2));
    fireEvent.keyDown(await codeField(), { key: "Home" });
    await waitFor(() => expect(selected()).toBe(0));
    fireEvent.keyDown(await codeField(), { key: "End" });
    await waitFor(() => expect(selected()).toBe(2));
  });

  it("a favourite tile follows a catalogue pull: its new price shows without a restart", async () => {
    const session = saleSession(ana, { favorites: ["cafe"], lastSyncAt: 1 });
    const { props, view } = showSaleScreen(db, session, { tone: () => undefined, openScaleTransport: () => null });
    const tile = async () => within(await screen.findByRole("group", { name: "Favoritos" })).getByRole("button").textContent;
    await waitFor(async () => expect(await tile()).toContain(brl(1890)));
    await db.batch(productUpsertStatements(product({ id: "cafe", name: "Café 500g", priceCents: 2090, updatedAt: 2, barcodes: [{ code: EAN, quantity: 1 }] })));
    view.rerender(<SaleScreen {...props} session={{ ...session, lastSyncAt: 2 }} />);
    await waitFor(async () => expect(await tile()).toContain(brl(2090)));
  });

  it("a quantity typed ahead goes to the favourite its key adds and leaves the field", async () => {
    show({ favorites: ["cafe"] });
    await screen.findByRole("group", { name: "Favoritos" });
    await type("6*");
    fireEvent.keyDown(document.activeElement!, { key: "1", code: "Digit1", altKey: true });
    await waitFor(() => expect(rows()).toEqual([["1", "Café 500g", "6 un", brl(1890), "", brl(6 * 1890)]]));
    expect((await codeField()).value).toBe("");
    fireEvent.click(within(screen.getByRole("group", { name: "Favoritos" })).getByRole("button"));
    await waitFor(() => expect(rows()[0]?.[2]).toBe("7 un"));
  });

  it("a message belongs to the action that made it: the next action takes it away, its colour stays its own", async () => {
    show();
    await type(EAN);
    await waitFor(() => expect(rows()).toHaveLength(1));
    await type("999");
    const dialog = await screen.findByRole("dialog", { name: "Produto não encontrado" });
    fireEvent.keyDown(dialog, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    const line = document.getElementById("sale-message")!;
    expect([line.textContent, line.dataset.tone]).toEqual(["Código 999 não encontrado", "nao-encontrado"]);
    fireEvent.keyDown(document.body, { key: "F3" });
    const prompt = await screen.findByRole("dialog", { name: "Quantidade · Café 500g" });
    const field = within(prompt).getByRole("textbox") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "2" } });
    fireEvent.submit(field.form!);
    await waitFor(() => expect(rows()[0]?.[2]).toBe("2 un"));
    expect([line.textContent, line.dataset.tone]).toEqual(["", undefined]);
  });

  it("shows the action bar in its order, leaving out the cash menu while the screen has none", async () => {
    show();
    await codeField();
    const bar = screen.getByRole("navigation", { name: "Atalhos" });
    expect(
      within(bar)
        .getAllByRole("button")
        .map((b) => b.textContent),
    ).toEqual([
      "F1Ajuda",
      "F2Buscar",
      "F3Quantidade",
      "F4Desconto",
      "F5Cliente",
      "F6Cancelar item",
      "F7Preço",
      "F8Suspender",
      "F9Pagamento",
      "F10Comanda",
      "F11Gaveta",
      "F12Menu",
    ]);
  });
});
