// @vitest-environment jsdom
// Codes scanned as a loaded machine delivers a reader's keys: late, with pauses inside the
// burst and in clumps. Wherever the focus is, the sale gets the whole code once and the
// field the reader typed into is left empty; no fragment is looked up.
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { lookupRows, type LocalDb } from "../../data/localDb";
import { productUpsertStatements } from "../../data/productStore";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { openCash } from "../../domain/cash";
import type { Operator } from "../../records/operators";
import type { CatalogProduct } from "../../records/catalogProduct";
import { codeField, deliverKeys, saleMessage, saleSession, showSaleScreen, type StampedKey } from "../testing/saleScreenSetup";

const CAFE = "7891234567895";
const BISCOITO = "7894900011517";
const ana: Operator = { id: "op1", name: "Ana", role: "operador" };

let db: NodeLocalDb;

function product(id: string, name: string, code: string): CatalogProduct {
  return { id, name, priceCents: 500, unit: "UN", active: true, updatedAt: 1, barcodes: [{ code, quantity: 1 }] };
}

beforeEach(async () => {
  db = await openTestDb();
  await db.batch([...productUpsertStatements(product("cafe", "Café 500g", CAFE)), ...productUpsertStatements(product("biscoito", "Biscoito", BISCOITO))]);
});

afterEach(() => {
  cleanup();
  db.close();
});

async function show(fields: Parameters<typeof saleSession>[1] = {}, database: LocalDb = db) {
  showSaleScreen(database, saleSession(ana, fields), { tone: () => undefined, openScaleTransport: () => null, print: async () => undefined });
  return codeField();
}

/** The lines as [name, quantity]. */
function lines(): string[][] {
  const body = screen.getByRole("table").querySelector("tbody")!;
  return [...body.querySelectorAll("tr")].map((tr) => [...tr.querySelectorAll("td")].slice(1, 3).map((td) => td.textContent ?? ""));
}

/** A reader's keys 8 ms apart with `pauseMs` more before key `at` (13: before Enter), as the page stamps them. */
function pausedBurst(code: string, at: number, pauseMs: number): StampedKey[] {
  return [...code, "Enter"].map((key, i) => [key, i * 8 + (i >= at ? pauseMs : 0)]);
}

/** The keys in clumps, each clump stamped at one instant, `pauseMs` apart. */
function clumpedBurst(code: string, sizes: number[], pauseMs: number): StampedKey[] {
  const keys: StampedKey[] = [];
  let taken = 0;
  sizes.forEach((size, clump) => {
    for (const key of code.slice(taken, taken + size)) keys.push([key, clump * pauseMs]);
    taken += size;
  });
  return [...keys, ["Enter", (sizes.length - 1) * pauseMs]];
}

/** A LocalDb whose product lookups (of `code` only, when given) wait for `release`. */
function gatedDb(code?: string): { database: LocalDb; release: () => void } {
  let release!: () => void;
  const gate = new Promise<void>((done) => (release = done));
  const database: LocalDb = {
    execute: (sql, params) => db.execute(sql, params),
    batch: (statements) => db.batch(statements),
    select: (sql, params) => db.select(sql, params),
    lookup: async <T,>(sql: string, params?: readonly (string | number | null | undefined)[]) => {
      if (code === undefined ? sql.includes("product_barcode") : params?.includes(code)) await gate;
      return lookupRows<T>(db, sql, params);
    },
  };
  return { database, release };
}

const WHERE: Array<[string, number]> = [
  ["after the first key", 1],
  ["after the ninth key", 9],
  ["before Enter", 13],
];
const DELIVERIES: Array<[string, StampedKey[]]> = [
  ...[60, 150, 400, 1000].flatMap((pause) =>
    WHERE.map(([where, at]): [string, StampedKey[]] => [`a ${pause} ms pause ${where}`, pausedBurst(BISCOITO, at, pause)]),
  ),
  ["three clumps 300 ms apart", clumpedBurst(BISCOITO, [4, 5, 4], 300)],
  ["a lone first key, then two clumps", clumpedBurst(BISCOITO, [1, 8, 4], 250)],
];

describe("a burst delivered late and in clumps", () => {
  it.each(DELIVERIES)("in the code field, %s: the whole code's product once, the field empty", async (_name, keys) => {
    const field = await show();
    deliverKeys(keys);
    await waitFor(() => expect(lines()).toEqual([["Biscoito", "1 un"]]));
    expect(field.value).toBe("");
    expect(saleMessage()).not.toContain("não encontrado");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each(DELIVERIES)("in a dialog's field, %s: the dialog closes, the sale gets the whole code's product, the field empty", async (_name, keys) => {
    const field = await show();
    field.value = CAFE;
    fireEvent.submit(field.form!);
    await waitFor(() => expect(lines()).toEqual([["Café 500g", "1 un"]]));
    fireEvent.keyDown(document.body, { key: "F3" });
    const dialog = await screen.findByRole("dialog", { name: "Quantidade · Café 500g" });
    const prompt = within(dialog).getByRole("textbox") as HTMLInputElement;
    await waitFor(() => expect(document.activeElement).toBe(prompt));
    // The prompt comes with the line's quantity; the reader types into it emptied.
    fireEvent.change(prompt, { target: { value: "" } });
    deliverKeys(keys);
    await waitFor(() =>
      expect(lines()).toEqual([
        ["Café 500g", "1 un"],
        ["Biscoito", "1 un"],
      ]),
    );
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(prompt.value).toBe("");
    expect(field.value).toBe("");
    expect(saleMessage()).not.toContain("não encontrado");
  });

  it("a quantity typed ahead, then a burst with a pause: the quantity goes to the whole code", async () => {
    const field = await show();
    field.value = "3*";
    deliverKeys(pausedBurst(BISCOITO, 9, 400));
    await waitFor(() => expect(lines()).toEqual([["Biscoito", "3 un"]]));
    expect(field.value).toBe("");
  });

  it("a code scanned while the one before is still looked up: each code its own line", async () => {
    const { database, release } = gatedDb();
    const field = await show({}, database);
    deliverKeys(pausedBurst(CAFE, 9, 400));
    // The first code stays in the field until its line shows; the next one is typed after it.
    deliverKeys(pausedBurst(BISCOITO, 1, 150));
    await act(async () => release());
    await waitFor(() =>
      expect(lines()).toEqual([
        ["Café 500g", "1 un"],
        ["Biscoito", "1 un"],
      ]),
    );
    expect(field.value).toBe("");
    expect(saleMessage()).not.toContain("não encontrado");
  });

  it("a burst whose first key came while the focus was elsewhere: the reader's whole code", async () => {
    const field = await show();
    field.blur();
    deliverKeys([[BISCOITO[0], 0]]);
    act(() => field.focus());
    deliverKeys([...BISCOITO.slice(1), "Enter"].map((key, i): StampedKey => [key, 300 + i * 8]));
    await waitFor(() => expect(lines()).toEqual([["Biscoito", "1 un"]]));
    expect(field.value).toBe("");
  });

  it("keys typed by hand before a burst make one text with it: the field's whole text is looked up", async () => {
    await show();
    deliverKeys([["1", 0], ["2", 400], ...[...BISCOITO, "Enter"].map((key, i): StampedKey => [key, 800 + i * 8])]);
    await waitFor(() => expect(saleMessage()).toBe(`Código 12${BISCOITO} não encontrado`));
    expect(lines()).toEqual([]);
  });
});

describe("no key lost around a scan", () => {
  it.each<[string, () => StampedKey[]]>([
    ["a reader's burst", () => pausedBurst(BISCOITO, 9, 400)],
    ["a code typed by hand", () => [...BISCOITO, "Enter"].map((key, i): StampedKey => [key, i * 150])],
  ])("F9 pressed while %s is still looked up opens the payment with its line", async (_name, keys) => {
    const { database, release } = gatedDb(BISCOITO);
    await show({}, database);
    deliverKeys(keys());
    fireEvent.keyDown(document.activeElement!, { key: "F9" });
    await act(async () => release());
    await screen.findByRole("dialog", { name: /Pagamento/ });
    expect(lines()).toEqual([["Biscoito", "1 un"]]);
    expect(saleMessage()).not.toBe("Lance um item antes de pagar");
  });

  it("Delete pressed while a scan is still looked up asks to cancel the scanned line, not the one before", async () => {
    const { database, release } = gatedDb(BISCOITO);
    const field = await show({}, database);
    field.value = CAFE;
    fireEvent.submit(field.form!);
    await waitFor(() => expect(lines()).toEqual([["Café 500g", "1 un"]]));
    deliverKeys(pausedBurst(BISCOITO, 9, 400));
    fireEvent.keyDown(document.activeElement!, { key: "Delete" });
    await act(async () => release());
    const dialog = await screen.findByRole("dialog");
    expect(dialog.textContent).toContain("Biscoito");
    expect(dialog.textContent).not.toContain("Café");
  });

  it.each<[string, () => StampedKey[]]>([
    ["a code typed by hand", () => [...BISCOITO, "Enter"].map((key, i): StampedKey => [key, i * 150])],
    ["a reader's burst", () => pausedBurst(BISCOITO, 1, 60)],
  ])("%s while the focus is on its way back to the code field adds its product, first key included", async (_name, keys) => {
    const field = await show();
    act(() => field.blur());
    expect(document.activeElement).not.toBe(field);
    deliverKeys(keys());
    await waitFor(() => expect(lines()).toEqual([["Biscoito", "1 un"]]));
    expect(field.value).toBe("");
  });
});

describe("the hardware test", () => {
  it("shows a burst delivered with a pause as one reader's code with the reader's own time, the field empty", async () => {
    const cash = await openCash(db, { terminalId: "t1", storeId: "s1" }, ana, 10000, Date.now() - 60_000);
    await show({ cash });
    const user = userEvent.setup({ delay: 60 });
    await user.keyboard("{F12}");
    await user.click(await screen.findByRole("option", { name: /^Teste de hardware/ }));
    const testField = (await screen.findByLabelText("Campo de teste")) as HTMLInputElement;
    await waitFor(() => expect(document.activeElement).toBe(testField));
    deliverKeys(pausedBurst(BISCOITO, 9, 400));
    const table = within(screen.getByRole("dialog")).getByRole("table");
    await waitFor(() =>
      expect([...table.querySelectorAll("tbody tr")].map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent))).toEqual([
        [BISCOITO, "EAN-13", "leitor", "96 ms"],
      ]),
    );
    expect(testField.value).toBe("");
  });
});
