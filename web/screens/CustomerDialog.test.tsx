// @vitest-environment jsdom
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { LocalDb } from "../data/localDb";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { customerSyncStatements } from "../data/customerStore";
import { quickPinHash } from "../domain/testing/quickPinHash";
import type { Operator } from "../records/operators";
import { ModalFrame } from "./components/ModalFrame";
import { CUSTOMER_DIALOG_TITLE, CustomerDialog, type CustomerDialogProps } from "./CustomerDialog";

const NBSP = "\u00a0";
const NOW = 1_800_000_000_000;
const caixa: Operator = { id: "op2", name: "Caio", role: "operador" };
const estoquista: Operator = { id: "e1", name: "Edu", role: "estoquista" };
const SEARCH = "Nome, CPF ou telefone do cliente";

let db: NodeLocalDb;
let hashes: { shared: string; gerente: string; estoque: string };
beforeEach(async () => {
  db = await openTestDb();
  // Stored at few iterations: each check tries every operator, and a slow hash
  // would let the checks outlast the waits of a loaded machine.
  hashes ??= { shared: await quickPinHash("2580"), gerente: await quickPinHash("1357"), estoque: await quickPinHash("4680") };
  const insert = db.raw.prepare("INSERT INTO operator (id, name, role, pin_hash) VALUES (?, ?, ?, ?)");
  // Ana comes first and shares Caio's PIN.
  insert.run("op1", "Ana", "operador", hashes.shared);
  insert.run("op2", "Caio", "operador", hashes.shared);
  insert.run("g1", "Gabi", "gerente", hashes.gerente);
  insert.run("e1", "Edu", "estoquista", hashes.estoque);
  await db.batch(
    customerSyncStatements([
      { id: "c1", name: "José Silva", document: "52998224725", phone: "11988881234", creditLimitCents: 50_000, balanceCents: 12_000 },
      { id: "c2", name: "Josefa Lima", balanceCents: 0 },
      { id: "c3", name: "Maria José", document: "11144477735", creditLimitCents: 1_000, balanceCents: 3_000 },
    ]),
  );
});
afterEach(() => {
  cleanup();
  db.close();
});

function show(props: Partial<CustomerDialogProps> = {}) {
  const onPick = vi.fn<CustomerDialogProps["onPick"]>(() => null);
  const onClose = vi.fn();
  render(
    <ModalFrame title={CUSTOMER_DIALOG_TITLE} onClose={onClose}>
      <CustomerDialog
        db={db}
        customer={null}
        operator={caixa}
        canRegister
        session={{ terminalId: "t1", crediario: { limiteInicialCents: 0 } }}
        onPick={onPick}
        now={() => NOW}
        {...props}
      />
    </ModalFrame>,
  );
  return { onPick, onClose, user: userEvent.setup() };
}

const options = () => screen.getAllByRole("option");
const events = () => db.raw.prepare("SELECT type, payload FROM outbox").all() as { type: string; payload: string }[];

describe("CustomerDialog: search", () => {
  it("lists the answer with the credit left, highlights the first and moves with the arrows", async () => {
    const { onPick, user } = show();
    expect(document.activeElement).toBe(screen.getByLabelText(SEARCH));
    await user.keyboard("jose");
    await waitFor(() => expect(options()).toHaveLength(3));
    expect(options().map((o) => o.textContent)).toEqual([
      `Josefa Limasem crédito`,
      `José Silva · 529.982.247-25fiado R$${NBSP}380,00`,
      `Maria José · 111.444.777-35fiado R$${NBSP}0,00`,
    ]);
    expect(options().map((o) => o.getAttribute("aria-selected"))).toEqual(["true", "false", "false"]);
    await user.keyboard("{ArrowDown}{ArrowDown}{ArrowDown}{ArrowUp}{Enter}");
    expect(onPick).toHaveBeenCalledWith({ id: "c1", name: "José Silva", document: "52998224725" });
    screen.getByText("Setas escolhem · Enter confirma · Esc volta");
  });

  it("picks a clicked customer", async () => {
    const { onPick, user } = show();
    await user.keyboard("maria");
    await user.click(await screen.findByText("Maria José · 111.444.777-35"));
    expect(onPick).toHaveBeenCalledWith({ id: "c3", name: "Maria José", document: "11144477735" });
  });

  it("shows only the answer of the latest search", async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const slowFirst: LocalDb = {
      ...db,
      select: async (sql, params) => {
        if (params?.[0] === "%j%") await gate;
        return db.select(sql, params);
      },
    };
    const { user } = show({ db: slowFirst });
    await user.keyboard("jose s");
    await waitFor(() => expect(options()).toHaveLength(1));
    release();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(options().map((o) => o.textContent)).toEqual([`José Silva · 529.982.247-25fiado R$${NBSP}380,00`]);
  });

  it("takes a valid CPF nobody holds as the receipt's customer", async () => {
    const { onPick, user } = show();
    await user.keyboard("390.533.447-05");
    await screen.findByText("Nenhum cliente: Enter usa como CPF na nota · F2 cadastra o cliente");
    screen.getByRole("button", { name: "Cadastrar cliente (F2)" });
    await user.keyboard("{Enter}");
    expect(onPick).toHaveBeenCalledWith({ id: null, name: null, document: "39053344705" });
  });

  it("searches once more on Enter before the answer has come", async () => {
    const onPick = vi.fn(() => null);
    render(
      <CustomerDialog
        db={db}
        customer={null}
        operator={caixa}
        canRegister
        session={{ terminalId: null, crediario: { limiteInicialCents: 0 } }}
        onPick={onPick}
      />,
    );
    const field = screen.getByLabelText(SEARCH);
    field.focus();
    const user = userEvent.setup();
    await user.paste("Maria");
    await user.keyboard("{Enter}");
    await waitFor(() => expect(onPick).toHaveBeenCalledWith({ id: "c3", name: "Maria José", document: "11144477735" }));
  });

  it.each([
    ["Zé Ninguém", "Nenhum cliente encontrado e o CPF/CNPJ não é válido"],
    ["", "Digite o nome ou o CPF"],
  ])("refuses %j on Enter", async (typed, text) => {
    const { onPick, user } = show();
    if (typed) {
      await user.keyboard(typed);
      await screen.findByText(/^Nenhum cliente:/);
    }
    await user.keyboard("{Enter}");
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe(text));
    expect(onPick).not.toHaveBeenCalled();
  });

  it("names the sale's customer and takes it off with Delete", async () => {
    const { onPick, user } = show({ customer: { id: "c1", name: "José Silva", document: "52998224725" } });
    screen.getByText("Na venda: José Silva · Del tira");
    await user.keyboard("{Delete}");
    expect(onPick).toHaveBeenCalledWith(null);
  });

  it("offers to register a document-only customer", () => {
    show({ customer: { id: null, name: null, document: "39053344705" } });
    screen.getByText("Na venda: CPF/CNPJ 390.533.447-05 · Del tira · F2 cadastra este CPF");
  });
});

describe("CustomerDialog: registration", () => {
  it("registers with the operator's own PIN, even one another operator shares", async () => {
    const { onPick, user } = show({ session: { terminalId: "t1", crediario: { limiteInicialCents: 15_000 } } });
    await user.keyboard("Bruno Costa{F2}");
    screen.getByRole("heading", { name: "Cadastrar cliente" });
    expect((screen.getByLabelText("Nome") as HTMLInputElement).value).toBe("Bruno Costa");
    expect(document.activeElement).toBe(screen.getByLabelText("CPF ou CNPJ"));
    screen.getByText(`Nasce com R$ 150,00 de crédito (regra da loja). Depois, o seu PIN. Esc cancela`);

    await user.keyboard("390533447{Enter}");
    expect(await screen.findByText("CPF ou CNPJ inválido")).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByLabelText("CPF ou CNPJ"));
    await user.keyboard("05{Enter}");

    expect(await screen.findByText("Cadastrar Bruno Costa · 390.533.447-05")).toBeTruthy();
    screen.getByText("Enter confirma · Esc cancela");
    const pin = screen.getByLabelText("Seu PIN (confirma o cadastro)");
    expect(document.activeElement).toBe(pin);
    await user.keyboard("1357{Enter}");
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("PIN errado: digite o seu PIN"));
    expect(events()).toEqual([]);

    await user.keyboard("2580{Enter}");
    await waitFor(() => expect(onPick).toHaveBeenCalledTimes(1));
    const [picked] = onPick.mock.calls[0];
    expect(picked).toEqual({ id: expect.any(String), name: "Bruno Costa", document: "39053344705" });
    const [event] = events();
    expect(JSON.parse(event.payload)).toMatchObject({ id: picked!.id, createdBy: "op2", authorizedBy: null, terminalId: "t1", createdAt: NOW });
    expect(db.raw.prepare("SELECT credit_limit_cents FROM customer WHERE id = ?").get(picked!.id)).toEqual({ credit_limit_cents: 15_000 });
  });

  it("asks for an authoriser's PIN from an operator who may not register", async () => {
    const { onPick, user } = show({ operator: estoquista, canRegister: false });
    await user.keyboard("390.533.447-05");
    await screen.findByText(/^Nenhum cliente:/);
    await user.click(screen.getByRole("button", { name: "Cadastrar cliente (F2)" }));
    expect((screen.getByLabelText("CPF ou CNPJ") as HTMLInputElement).value).toBe("390.533.447-05");
    expect(document.activeElement).toBe(screen.getByLabelText("Nome"));
    screen.getByText("Nasce sem crédito: o limite é definido no painel. Depois, o PIN de quem pode cadastrar. Esc cancela");
    await user.keyboard("Carla Dias");
    await user.type(screen.getByLabelText("Telefone (opcional)"), "21987654321");
    await user.click(screen.getByRole("button", { name: "Continuar (Enter)" }));

    const pin = await screen.findByLabelText("PIN de quem autoriza o cadastro");
    await user.type(pin, "4680{Enter}");
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("PIN inválido ou sem permissão para cadastrar cliente"));
    await user.type(pin, "1357{Enter}");
    await waitFor(() => expect(onPick).toHaveBeenCalledTimes(1));
    expect(JSON.parse(events()[0].payload)).toMatchObject({ phone: "21987654321", createdBy: "e1", authorizedBy: "g1" });
  });

  it("picks the customer who already holds the document", async () => {
    const { onPick, user } = show();
    await user.keyboard("{F2}Outro José");
    await user.type(screen.getByLabelText("CPF ou CNPJ"), "52998224725{Enter}");
    await user.type(await screen.findByLabelText("Seu PIN (confirma o cadastro)"), "2580{Enter}");
    await waitFor(() => expect(onPick).toHaveBeenCalledWith({ id: "c1", name: "José Silva", document: "52998224725" }));
    expect(events()).toEqual([]);
  });

  it("goes back to the search with Esc instead of closing", async () => {
    const { onClose, user } = show();
    await user.keyboard("Bia{F2}");
    await user.keyboard("{Escape}");
    expect(onClose).not.toHaveBeenCalled();
    expect((screen.getByLabelText(SEARCH) as HTMLInputElement).value).toBe("Bia");
    await user.keyboard("{F2}");
    await user.type(screen.getByLabelText("CPF ou CNPJ"), "52998224725{Enter}");
    await screen.findByLabelText("Seu PIN (confirma o cadastro)");
    await user.keyboard("{Escape}");
    expect(onClose).not.toHaveBeenCalled();
    screen.getByLabelText(SEARCH);
  });
});
