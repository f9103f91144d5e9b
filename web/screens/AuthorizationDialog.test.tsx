// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import type { Operator } from "../records/operators";
import { quickPinHash } from "../domain/testing/quickPinHash";
import { AuthorizationDialog } from "./AuthorizationDialog";
import { ModalFrame } from "./components/ModalFrame";

const MANAGER_PIN = "1357";
const REASONS = ["Cliente desistiu", "Item errado"];
const cashier: Operator = { id: "cx", name: "Caio", role: "operador" };
const manager: Operator = { id: "ger", name: "Gina", role: "gerente" };

let db: NodeLocalDb;
beforeEach(async () => {
  db = await openTestDb();
  for (const [op, pin] of [
    [cashier, "2468"],
    [manager, MANAGER_PIN],
  ] as const) {
    await db.execute("INSERT INTO operator (id, name, role, pin_hash) VALUES (?, ?, ?, ?)", [op.id, op.name, op.role, await quickPinHash(pin)]);
  }
});
afterEach(() => {
  cleanup();
  db.close();
});

function show(operator: Operator, onConfirm = vi.fn((): string | null => null), onClose = vi.fn()) {
  render(
    <ModalFrame title="Cancelar item" onClose={onClose}>
      <AuthorizationDialog
        db={db}
        operator={operator}
        reasons={REASONS}
        summary={<p>Item 2 · Refrigerante</p>}
        confirmLabel="Cancelar o item"
        onConfirm={onConfirm}
      />
    </ModalFrame>,
  );
  return { onConfirm, onClose, user: userEvent.setup() };
}

describe("AuthorizationDialog", () => {
  it("lets an operator who may authorise confirm a listed reason at once", async () => {
    const { onConfirm, user } = show(manager);
    screen.getByText("Item 2 · Refrigerante");
    screen.getByText("Cancelar o item com Enter · Esc volta");
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual([...REASONS, "Outro motivo…"]);
    await user.keyboard("{ArrowDown}{Enter}");
    expect(onConfirm).toHaveBeenCalledWith("Item errado", manager);
  });

  it("asks another operator's PIN, empties the field and retries after a refusal", async () => {
    const { onConfirm, user } = show(cashier);
    screen.getByText("Depois do motivo, o PIN de quem autoriza · Esc volta");
    await user.click(screen.getByText("Cliente desistiu"));
    screen.getByText("Motivo: Cliente desistiu");
    const pin = screen.getByLabelText("PIN de quem autoriza") as HTMLInputElement;
    expect(document.activeElement).toBe(pin);
    expect(pin.maxLength).toBe(6);
    expect(pin.getAttribute("data-pin")).toBe("true");

    await user.type(pin, "2468{Enter}");
    expect(pin.value).toBe("");
    expect(await screen.findByText("PIN inválido ou sem permissão para autorizar")).toBeTruthy();
    expect(onConfirm).not.toHaveBeenCalled();

    await user.type(pin, `${MANAGER_PIN}{Enter}`);
    await waitFor(() => expect(onConfirm).toHaveBeenCalledWith("Cliente desistiu", manager));
  });

  it("takes a free reason of at least three characters", async () => {
    const { onConfirm, user } = show(manager);
    await user.click(screen.getByText("Outro motivo…"));
    const field = screen.getByLabelText("Motivo") as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    expect(field.maxLength).toBe(120);
    await user.type(field, "ab {Enter}");
    expect(screen.getByRole("alert").textContent).toBe("Descreva o motivo");
    expect(onConfirm).not.toHaveBeenCalled();
    await user.clear(field);
    await user.type(field, "  Produto avariado {Enter}");
    expect(onConfirm).toHaveBeenCalledWith("Produto avariado", manager);
  });

  it("shows the text a confirming callback answers and stays open", async () => {
    const { user } = show(
      manager,
      vi.fn(() => "Venda já finalizada"),
    );
    await user.keyboard("{Enter}");
    expect(await screen.findByText("Venda já finalizada")).toBeTruthy();
  });

  it("closes on Esc without confirming", async () => {
    const { onConfirm, onClose, user } = show(cashier);
    await user.click(screen.getByText("Item errado"));
    await user.keyboard("{Escape}");
    expect(onClose).toHaveBeenCalledOnce();
    expect(onConfirm).not.toHaveBeenCalled();
  });
});
