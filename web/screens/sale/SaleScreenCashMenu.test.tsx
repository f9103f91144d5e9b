// @vitest-environment jsdom
import { cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { productUpsertStatements } from "../../data/productStore";
import { openCash, readOpenCashSession, type CashSessionState } from "../../domain/cash";
import type { Operator } from "../../records/operators";
import type { ToneName } from "../../devices/tones";
import { readEscPos } from "../../devices/printing/testing/escposReader";
import { readerBurst, saleSession, showSaleScreen } from "../testing/saleScreenSetup";

const EAN = "7891234567895";
const ana: Operator = { id: "op1", name: "Ana", role: "operador" };
const NBSP = "\u00a0";

let db: NodeLocalDb;
let cash: CashSessionState;
let tones: ToneName[];
let jobs: Uint8Array[];

beforeEach(async () => {
  db = await openTestDb();
  tones = [];
  jobs = [];
  await db.batch(
    productUpsertStatements({
      id: "cafe",
      name: "Café 500g",
      priceCents: 1890,
      unit: "UN",
      active: true,
      updatedAt: 1,
      barcodes: [{ code: EAN, quantity: 1 }],
    }),
  );
  cash = await openCash(db, { terminalId: "t1", storeId: "s1" }, ana, 10000, Date.now() - 60_000);
});

afterEach(() => {
  cleanup();
  db.close();
});

function show() {
  const session = saleSession(ana, { cash, printer: { tipo: "rede", largura: 80, host: "127.0.0.1" } });
  const { props } = showSaleScreen(
    db,
    session,
    {
      tone: (name: ToneName) => void tones.push(name),
      openScaleTransport: () => null,
      print: async (_printer: unknown, job: Uint8Array) => void jobs.push(job),
    },
    "",
  );
  // Keys slower than a reader's burst, as an operator types them.
  return { props, user: userEvent.setup({ delay: 60 }) };
}

const message = () => document.getElementById("sale-message")?.textContent ?? "";
const heading = () => screen.queryByRole("dialog")?.querySelector("h2")?.textContent ?? null;

async function openMenu(user: ReturnType<typeof userEvent.setup>) {
  await screen.findByRole("textbox", { name: "Código" });
  await user.keyboard("{F12}");
  await waitFor(() => expect(heading()).toBe("Menu do caixa"));
}

async function choose(user: ReturnType<typeof userEvent.setup>, label: string) {
  await user.click(screen.getByRole("option", { name: new RegExp("^" + label.replace(/[()]/g, "\\$&")) }));
}

describe("SaleScreen: the cash menu", () => {
  it("F12 opens the menu; a sangria is recorded, said and its slip printed", async () => {
    const { user } = show();
    await openMenu(user);
    await choose(user, "Sangria");
    await waitFor(() => expect(heading()).toBe("Sangria"));
    await user.keyboard("30,00{Enter}");
    await choose(user, "Depósito no banco");
    await waitFor(() => expect(heading()).toBeNull());
    expect(message()).toBe(`Sangria de R$${NBSP}30,00 registrada`);
    expect(tones).toContain("sucesso");
    await waitFor(() => expect(jobs).toHaveLength(1));
    expect(readEscPos(jobs[0]).lines[1].trim()).toBe("SANGRIA");
  });

  it("an X shows and prints the reading and Esc goes back to the sale", async () => {
    const { props, user } = show();
    await openMenu(user);
    await choose(user, "Leitura X (parcial)");
    await waitFor(() => expect(heading()).toBe("Leitura X"));
    const report = screen.getByLabelText("Relatório").textContent ?? "";
    expect(report).toMatch(/Esperado +100,00/);
    await waitFor(() => expect(jobs).toHaveLength(1));
    expect(readEscPos(jobs[0]).lines).toEqual(report.split("\n"));
    screen.getByText("Esc volta para a venda");
    await user.keyboard("{Escape}");
    await waitFor(() => expect(heading()).toBeNull());
    expect(props.onCashClosed).not.toHaveBeenCalled();
  });

  it("a Z with a blind count one centavo short closes the cash, ignores codes until Esc, then hands back to the cash opening", async () => {
    const { props, user } = show();
    await openMenu(user);
    await choose(user, "Fechar caixa (Z)");
    await waitFor(() => expect(heading()).toBe("Fechar caixa: conferência cega"));
    await user.keyboard("99,99{Enter}");
    await screen.findByText("Confira a contagem. Depois de confirmar, não dá para alterar.");
    await user.keyboard("{Enter}");
    await waitFor(() => expect(heading()).toBe("Caixa fechado: Redução Z"));
    expect(tones.at(-1)).toBe("nao-encontrado");
    const report = screen.getByLabelText("Relatório").textContent ?? "";
    expect(report).toMatch(/Dinheiro 99,99 +-0,01/);
    screen.getByText("Esc volta para a abertura de caixa");
    expect(await readOpenCashSession(db)).toBeNull();

    // A code scanned before the report is closed adds nothing.
    readerBurst(EAN);
    await new Promise((settle) => setTimeout(settle, 100));
    expect(document.querySelectorAll(".items tbody tr")).toHaveLength(0);

    await user.keyboard("{Escape}");
    await waitFor(() => expect(props.onCashClosed).toHaveBeenCalledTimes(1));
  });

  it("refuses the Z with a sale in progress", async () => {
    const { user } = show();
    const field = (await screen.findByRole("textbox", { name: "Código" })) as HTMLInputElement;
    fireEvent.change(field, { target: { value: EAN } });
    fireEvent.submit(field.form!);
    await waitFor(() => expect(document.querySelectorAll(".items tbody tr")).toHaveLength(1));
    await openMenu(user);
    await choose(user, "Fechar caixa (Z)");
    await waitFor(() => expect(message()).toBe("Finalize ou cancele a venda em andamento antes de fechar o caixa"));
    expect(heading()).toBeNull();
  });

  it("the hardware test prints its page through the screen's printer and keeps typed text among the readings", async () => {
    const { user } = show();
    await openMenu(user);
    await choose(user, "Teste de hardware");
    await waitFor(() => expect(heading()).toBe("Teste de hardware"));
    expect(screen.queryByRole("button", { name: "Ler balança (Enter)" })).toBeNull();
    await user.type(screen.getByLabelText("Campo de teste"), "abc{Enter}");
    await waitFor(() => expect(within(screen.getByRole("dialog")).getByRole("table").textContent).toContain("abc"));
    await user.click(screen.getByRole("button", { name: "Imprimir página de teste" }));
    await waitFor(() => expect(screen.getByLabelText("Resultado da impressora").textContent).toBe("Página de teste enviada (rede, 80 mm)"));
    expect(jobs).toHaveLength(1);
  });

  it("sync and change of operator close the menu and call the root", async () => {
    const { props, user } = show();
    await openMenu(user);
    await choose(user, "Sincronizar agora");
    await waitFor(() => expect(props.onSync).toHaveBeenCalledTimes(1));
    await openMenu(user);
    await choose(user, "Trocar operador");
    await waitFor(() => expect(props.onLogout).toHaveBeenCalledTimes(1));
    expect(heading()).toBeNull();
  });
});
