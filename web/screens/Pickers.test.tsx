// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { LocalDb, Row } from "../data/localDb";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { productUpsertStatements } from "../data/productStore";
import { type CatalogProduct } from "../records/catalogProduct";
import { FavoritePhoto } from "./FavoritePhoto";
import { PriceCheck } from "./PriceCheck";
import { ProductSearch } from "./ProductSearch";
import { SellerPicker } from "./SellerPicker";
import { ValuePrompt } from "./ValuePrompt";

const NBSP = "\u00a0";
let db: NodeLocalDb;
beforeAll(async () => {
  db = await openTestDb();
  const product = (id: string, name: string, priceCents: number): CatalogProduct => ({ id, name, priceCents, unit: "UN", active: true, updatedAt: 1 });
  await db.batch(
    [
      product("p1", "Café Torrado 500 g", 1890),
      product("p2", "Bolo de café", 1200),
      product("p3", "Cafeteira", 9900),
      product("p4", "Arroz 5 kg", 2990),
    ].flatMap(productUpsertStatements),
  );
});
afterAll(() => db.close());
afterEach(cleanup);

const options = () => screen.queryAllByRole("option").map((o) => `${o.textContent}${o.getAttribute("aria-selected") === "true" ? " *" : ""}`);

describe("ValuePrompt", () => {
  it("replaces the value it opens with by what is typed", async () => {
    const onConfirm = vi.fn(() => null);
    render(<ValuePrompt label="Quantidade" initial="1" onConfirm={onConfirm} />);
    await userEvent.setup().keyboard("3{Enter}");
    expect(onConfirm).toHaveBeenCalledWith(3);
  });

  it.each([["0"], ["1,2345"], ["dois"], [""]])("refuses %j with Valor inválido and selects the text", async (typed) => {
    const onConfirm = vi.fn(() => null);
    render(<ValuePrompt label="Quantidade" onConfirm={onConfirm} />);
    const user = userEvent.setup();
    const field = screen.getByLabelText("Quantidade") as HTMLInputElement;
    await user.type(field, typed + "{Enter}");
    expect(screen.getByRole("alert").textContent).toBe("Valor inválido");
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, typed.length]);
    expect(onConfirm).not.toHaveBeenCalled();
  });

  it("hands 0,5 over as one half and shows the caller's refusal", async () => {
    const onConfirm = vi.fn((value: number) => (value > 1 ? "Acima do estoque" : null));
    render(<ValuePrompt label="Peso (kg)" initial="2" onConfirm={onConfirm} />);
    const user = userEvent.setup();
    const field = screen.getByLabelText("Peso (kg)") as HTMLInputElement;
    expect([field.value, field.name, field.inputMode, field.autocomplete]).toEqual(["2", "valor", "decimal", "off"]);
    screen.getByText("Enter confirma · Esc volta");
    await user.keyboard("{Enter}");
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("Acima do estoque"));
    await user.clear(field);
    await user.type(field, "0,5{Enter}");
    expect(onConfirm).toHaveBeenLastCalledWith(0.5);
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });
});

describe("ProductSearch", () => {
  it("finds by name, names beginning with the text first, and picks with the arrows and Enter", async () => {
    const onPick = vi.fn();
    render(<ProductSearch db={db} onPick={onPick} />);
    const user = userEvent.setup();
    await user.type(screen.getByLabelText("Nome do produto"), "cafe");
    await waitFor(() => expect(options()).toEqual([`Café Torrado 500 gR$${NBSP}18,90 *`, `CafeteiraR$${NBSP}99,00`, `Bolo de caféR$${NBSP}12,00`]));
    // The arrows stop at the ends.
    await user.keyboard("{ArrowDown}{ArrowDown}{ArrowDown}{ArrowUp}{Enter}");
    expect(onPick).toHaveBeenCalledWith(expect.objectContaining({ id: "p3", name: "Cafeteira" }));
  });

  it("says Nada encontrado for a text with no product, and a click picks", async () => {
    const onPick = vi.fn();
    render(<ProductSearch db={db} onPick={onPick} />);
    const user = userEvent.setup();
    await user.type(screen.getByLabelText("Nome do produto"), "xyz");
    await screen.findByText("Nada encontrado");
    await user.clear(screen.getByLabelText("Nome do produto"));
    expect(screen.queryByText("Nada encontrado")).toBeNull();
    await user.type(screen.getByLabelText("Nome do produto"), "arroz");
    await waitFor(() => expect(options()).toHaveLength(1));
    await user.click(screen.getByRole("option"));
    expect(onPick).toHaveBeenCalledWith(expect.objectContaining({ id: "p4" }));
  });

  it("shows only the answer of the last text when the database answers out of order", async () => {
    // The search for "c" answers after the search for "ca".
    let releaseFirst = () => {};
    const firstHeld = new Promise<void>((done) => (releaseFirst = done));
    let calls = 0;
    const slow: LocalDb = {
      ...db,
      execute: db.execute.bind(db),
      batch: db.batch.bind(db),
      async select<T = Row>(sql: string, params?: unknown[]) {
        const mine = ++calls;
        const rows = await db.select<T>(sql, params as never);
        if (mine === 1) await firstHeld;
        return rows;
      },
    } as LocalDb;
    render(<ProductSearch db={slow} onPick={() => undefined} />);
    const field = screen.getByLabelText("Nome do produto");
    fireEvent.change(field, { target: { value: "b" } });
    fireEvent.change(field, { target: { value: "bolo" } });
    await waitFor(() => expect(options()).toEqual([`Bolo de caféR$${NBSP}12,00 *`]));
    releaseFirst();
    await new Promise((settle) => setTimeout(settle, 30));
    expect(options()).toEqual([`Bolo de caféR$${NBSP}12,00 *`]);
  });
});

describe("PriceCheck", () => {
  it("hands the trimmed code over and empties the field either way", async () => {
    const onLookup = vi.fn();
    render(<PriceCheck result={`Café R$${NBSP}18,90`} onLookup={onLookup} />);
    const user = userEvent.setup();
    const field = screen.getByLabelText("Código") as HTMLInputElement;
    await user.type(field, "  7891000100103 {Enter}");
    expect(onLookup).toHaveBeenCalledWith("7891000100103");
    expect(field.value).toBe("");
    await user.type(field, "   {Enter}");
    expect(onLookup).toHaveBeenCalledTimes(1);
    expect(field.value).toBe("");
    screen.getByText("Bipe ou digite · Esc volta para a venda");
  });
});

describe("SellerPicker", () => {
  async function show(withSellers: boolean, current: { id: string; name: string } | null = null) {
    const sellerDb = await openTestDb();
    if (withSellers) {
      const insert = sellerDb.raw.prepare("INSERT INTO operator (id, name, role, pin_hash) VALUES (?, ?, ?, 'x')");
      insert.run("v1", "Joana Prado", "operador");
      insert.run("v2", "João Lima", "operador");
      insert.run("v3", "Marcos Reis", "gerente");
    }
    const onPick = vi.fn();
    render(<SellerPicker db={sellerDb} current={current} onPick={onPick} />);
    if (withSellers) await waitFor(() => expect(options()).toHaveLength(3));
    return { onPick, user: userEvent.setup(), field: screen.getByLabelText("Nome do vendedor"), close: () => sellerDb.close() };
  }

  it("filters by part of the name without accents and picks the active one", async () => {
    const { onPick, user, field, close } = await show(true);
    expect(document.activeElement).toBe(field);
    await user.keyboard("{ArrowDown}");
    expect(options()).toEqual(["Joana Prado", "João Lima *", "Marcos Reis"]);
    await user.type(field, "JOAO");
    expect(options()).toEqual(["João Lima *"]);
    await user.keyboard("{Enter}");
    expect(onPick).toHaveBeenCalledWith({ id: "v2", name: "João Lima" });
    close();
  });

  it("says no seller matches, and Delete takes the sale's seller off", async () => {
    const { onPick, user, field, close } = await show(true, { id: "v3", name: "Marcos Reis" });
    expect(screen.getByText(/Na venda:/).textContent).toBe("Na venda: Marcos Reis · Del tira");
    await user.type(field, "zz{Enter}");
    expect(screen.getByRole("alert").textContent).toBe("Nenhum vendedor com esse nome");
    await user.type(field, "{Delete}");
    expect(onPick).not.toHaveBeenCalled();
    await user.clear(field);
    expect(screen.queryByRole("alert")).toBeNull();
    await user.keyboard("{Delete}");
    expect(onPick).toHaveBeenCalledWith(null);
    close();
  });

  it("asks for a synchronisation when the register has no seller", async () => {
    const { user, close } = await show(false);
    await waitFor(async () => {
      await user.keyboard("{Enter}");
      expect(screen.getByRole("alert").textContent).toBe("Nenhum vendedor no caixa: sincronize");
    });
    close();
  });
});

describe("FavoritePhoto", () => {
  it("shows the initial of the trimmed name when the image fails, and tries a new address", () => {
    const { rerender, container } = render(<FavoritePhoto name="  água mineral" url="http://127.0.0.1:1/quebrada.png" />);
    const img = container.querySelector("img")!;
    expect([img.getAttribute("loading"), img.getAttribute("decoding"), img.getAttribute("alt")]).toEqual(["lazy", "async", ""]);
    fireEvent.error(img);
    expect(container.textContent).toBe("Á");
    rerender(<FavoritePhoto name="  água mineral" url="http://127.0.0.1:1/quebrada.png" />);
    expect(container.querySelector("img")).toBeNull();
    rerender(<FavoritePhoto name="  água mineral" url="http://127.0.0.1:1/outra.png" />);
    expect(container.querySelector("img")).not.toBeNull();
    rerender(<FavoritePhoto name="Pão" url={null} />);
    expect(container.textContent).toBe("P");
  });
});
