// @vitest-environment jsdom
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { kvGet } from "../data/kv";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { readOpenCashSession } from "../domain/cash";
import { readCurrentOperator } from "../domain/operatorCurrent";
import type { Operator } from "../records/operators";
import { quickPinHash } from "../domain/testing/quickPinHash";
import { LoginScreen } from "./LoginScreen";
import { OpenCashScreen, type OpenCashSession } from "./OpenCashScreen";

const session: OpenCashSession = {
  storeInfo: { name: "Mercado Bom Preço" },
  terminalName: "Caixa 2",
  brand: { logo: null, logoNoEscuro: false },
  terminalId: "t-2",
  storeId: "s-1",
};
const ana: Operator = { id: "op1", name: "Ana", role: "operador" };
const bia: Operator = { id: "op2", name: "Bia", role: "p:atendente", permissions: ["venda.registrar"] };

// Cash sessions and their movements are immutable: every test starts from a new database.
let db: NodeLocalDb;
let hashes: string[];
beforeAll(async () => {
  hashes = await Promise.all(["1357", "2468", "4812"].map(quickPinHash));
});
beforeEach(async () => {
  db = await openTestDb();
  const insert = db.raw.prepare("INSERT INTO operator (id, name, role, pin_hash, perms) VALUES (?, ?, ?, ?, ?)");
  insert.run("op1", "Ana", "operador", hashes[0], null);
  insert.run("op2", "Bia", "p:atendente", hashes[1], JSON.stringify(["venda.registrar"]));
  insert.run("op3", "Lia", "estoquista", hashes[2], null);
});
afterEach(() => {
  cleanup();
  db.close();
});

describe("LoginScreen", () => {
  function show() {
    const onDone = vi.fn();
    render(<LoginScreen db={db} session={session} onDone={onDone} />);
    return { onDone, user: userEvent.setup(), field: screen.getByLabelText("PIN do operador") as HTMLInputElement };
  }

  it("logs the operator in with a right PIN", async () => {
    const { onDone, user, field } = show();
    expect(screen.getByRole("heading").textContent).toBe("Entrar no caixa");
    screen.getByText("Mercado Bom Preço");
    screen.getByText("Caixa 2");
    expect(document.activeElement).toBe(field);
    expect([field.maxLength, field.inputMode, field.name]).toEqual([6, "numeric", "pin"]);
    await user.type(field, "1357{Enter}");
    expect(field.value).toBe("");
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    expect(await readCurrentOperator(db)).toEqual(ana);
  });

  it.each([
    ["a PIN that matches nobody", "9999"],
    ["a PIN of the wrong form", "12a"],
    ["the PIN of an operator who may not sell", "4812"],
  ])("answers %s with PIN inválido and an empty, focused field", async (_case, pin) => {
    const { onDone, user, field } = show();
    await user.type(field, pin + "{Enter}");
    expect(field.value).toBe("");
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("PIN inválido"));
    expect(document.activeElement).toBe(field);
    expect(onDone).not.toHaveBeenCalled();
    expect(await kvGet(db, "operator")).toBeNull();
  });

  it("shows Verificando… while the PIN is checked", async () => {
    const { user, field } = show();
    await user.type(field, "1357");
    await user.keyboard("{Enter}");
    expect(screen.getByRole("status").textContent).toBe("Verificando…");
  });
});

describe("OpenCashScreen", () => {
  function show(operator: Operator = ana) {
    const onDone = vi.fn();
    const onLogout = vi.fn();
    render(<OpenCashScreen db={db} session={session} operator={operator} onDone={onDone} onLogout={onLogout} now={() => 1_780_000_000_000} />);
    return { onDone, onLogout, user: userEvent.setup(), field: screen.getByLabelText("Fundo de troco (R$)") as HTMLInputElement };
  }

  it.each([
    ["100,00", 10000],
    ["100", 10000],
    ["", 0],
  ])("opens the session with a float typed as %j", async (typed, cents) => {
    const { onDone, user, field } = show();
    screen.getByText("Operador: Ana");
    expect(document.activeElement).toBe(field);
    await user.type(field, typed + "{Enter}");
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    const opened = await readOpenCashSession(db);
    expect(opened).toMatchObject({ openedBy: "op1", openingFloatCents: cents, openedAt: 1_780_000_000_000 });
    const events = db.raw.prepare("SELECT type, payload FROM outbox ORDER BY id").all() as { type: string; payload: string }[];
    expect(events.map((e) => e.type)).toContain("cash.opened");
    expect(JSON.parse(events.find((e) => e.type === "cash.opened")!.payload)).toMatchObject({ floatCents: cents, terminalId: "t-2", storeId: "s-1" });
  });

  it("refuses letters without opening anything", async () => {
    const { onDone, user, field } = show();
    await user.type(field, "cem{Enter}");
    expect(screen.getByRole("alert").textContent).toBe("Valor inválido (ex.: 100,00)");
    expect(onDone).not.toHaveBeenCalled();
    expect(await readOpenCashSession(db)).toBeNull();
  });

  it.each([
    ["10000", "Fundo: R$\u00a010.000,00"],
    ["100", "Fundo: R$\u00a0100,00"],
    ["150,5", "Fundo: R$\u00a0150,50"],
    ["", "Fundo: R$\u00a00,00"],
    ["cem", ""],
  ])("reads the float %j as money while it is typed: %j", async (typed, reading) => {
    const { user, field } = show();
    if (typed) await user.type(field, typed);
    expect(document.getElementById("fundo-leitura")!.textContent).toBe(reading);
  });

  it("tells a role that may not open the cash as the screen opens, and Esc logs out", async () => {
    const { onDone, onLogout, user, field } = show(bia);
    expect(screen.getByRole("alert").textContent).toBe("Seu papel não abre caixa");
    await user.type(field, "50{Enter}");
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("Seu papel não abre caixa"));
    expect(onDone).not.toHaveBeenCalled();
    await user.keyboard("{Escape}");
    expect(onLogout).toHaveBeenCalledTimes(1);
  });

  it("says when a session is already open", async () => {
    const first = show();
    await first.user.type(first.field, "10{Enter}");
    await waitFor(() => expect(first.onDone).toHaveBeenCalled());
    cleanup();
    const { user, field } = show();
    await user.type(field, "10{Enter}");
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("O caixa já está aberto"));
  });

  it("opens one session when Enter is pressed again while the first opening is written", async () => {
    const { onDone, user, field } = show();
    await user.type(field, "20");
    await user.keyboard("{Enter}{Enter}{Enter}");
    await waitFor(() => expect(onDone).toHaveBeenCalledTimes(1));
    await new Promise((settle) => setTimeout(settle, 50));
    expect(db.raw.prepare("SELECT COUNT(*) AS n FROM cash_session").get()).toEqual({ n: 1 });
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
