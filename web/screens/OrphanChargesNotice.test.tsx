// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { readOrphanCharges, recordOrphanCharge, type OrphanCharge } from "../payments/orphanCharges";
import type { Operator } from "../records/operators";
import { quickPinHash } from "../domain/testing/quickPinHash";
import { OrphanChargesNotice } from "./OrphanChargesNotice";

const MANAGER_PIN = "1357";
const cashier: Operator = { id: "op-2", name: "Caio", role: "operador" };

let db: NodeLocalDb;
beforeEach(async () => {
  db = await openTestDb();
  for (const [id, name, role, pin] of [
    ["op-2", "Caio", "operador", "2468"],
    ["ger", "Gina", "gerente", MANAGER_PIN],
  ] as const) {
    await db.execute("INSERT INTO operator (id, name, role, pin_hash) VALUES (?, ?, ?, ?)", [id, name, role, await quickPinHash(pin)]);
  }
});
afterEach(() => {
  cleanup();
  db.close();
});

const orphan = (chargeId: string, method: string, amountCents: number): OrphanCharge => ({
  chargeId,
  saleId: "0199a3b4-c5d6-7e8f-9a0b-1c2d3e4f5a6b",
  amountCents,
  method,
  provider: "devcloud",
  why: "venda encerrada",
  operatorId: "op-1",
  at: 1000,
});

const notice = () => screen.queryByRole("alert", { name: "Pagamentos sem venda" });

describe("OrphanChargesNotice", () => {
  it("shows the charges kept from before a restart and each one written later, saying what happened and what to do", async () => {
    await recordOrphanCharge(db, orphan("pix_1", "pix", 1250));
    render(<OrphanChargesNotice db={db} operator={cashier} now={() => 5000} />);
    await waitFor(() =>
      expect(notice()?.textContent).toContain(
        "PIX de R$\u00a012,50 foi pago, mas não entrou em nenhuma venda (venda encerrada; venda 0199a3b4-c5d6, cobrança pix_1). Devolva o valor ao cliente e chame o gerente.",
      ),
    );
    await act(() => recordOrphanCharge(db, orphan("pos_2", "credito", 3000)));
    await waitFor(() => expect(notice()?.textContent).toContain("Cartão de crédito de R$\u00a030,00 foi pago"));
  });

  it.each([
    { how: "by the button", open: (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Valor devolvido" })) },
    { how: "by the keyboard", open: (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Control>}{Shift>}{F12}{/Shift}{/Control}") },
  ])("takes a charge off $how once an authoriser's PIN is given, with the audit event naming the authoriser", async ({ open }) => {
    await recordOrphanCharge(db, orphan("pix_1", "pix", 1250));
    const user = userEvent.setup();
    render(<OrphanChargesNotice db={db} operator={cashier} now={() => 5000} />);
    await screen.findByRole("button", { name: "Valor devolvido" });
    await open(user);
    await user.keyboard("{Enter}");
    await user.keyboard("2468{Enter}");
    await screen.findByText("PIN inválido ou sem permissão para autorizar");
    expect(await readOrphanCharges(db)).toHaveLength(1);
    await user.keyboard(MANAGER_PIN + "{Enter}");
    await waitFor(() => expect(notice()).toBeNull());
    expect(await readOrphanCharges(db)).toEqual([]);
    const actions = (db.raw.prepare("SELECT payload FROM outbox WHERE type = 'audit.event' ORDER BY id").all() as Array<{ payload: string }>).map(
      (r) => JSON.parse(r.payload) as { action: string; actorId: string; occurredAt: number },
    );
    expect(actions.map((a) => [a.action, a.actorId, a.occurredAt])).toEqual([
      ["cobranca.paga_sem_venda", "op-1", 1000],
      ["cobranca.paga_sem_venda.devolvida", "ger", 5000],
    ]);
  });
});
