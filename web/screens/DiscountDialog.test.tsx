// @vitest-environment jsdom
import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { Operator } from "../records/operators";
import { makeLine, makeSale } from "../domain/testing/saleBuilders";
import { ModalFrame } from "./components/ModalFrame";
import { setUpPinDialogDb } from "./testing/pinDialogDb";
import { DiscountDialog, type DiscountDialogProps } from "./DiscountDialog";

const NBSP = "\u00a0";
const caixa: Operator = { id: "op1", name: "Ana", role: "operador" };
const gerente: Operator = { id: "g1", name: "Gabi", role: "gerente" };
const cafe = makeLine({ name: "Café", unitPriceCents: 1290, quantity: 2, totalCents: 2580 });
const sale = makeSale([cafe, makeLine({ name: "Pão", unitPriceCents: 1000 })], { selected: cafe.lineId });

const db = setUpPinDialogDb();

function show(props: Partial<DiscountDialogProps> = {}) {
  const onApply = vi.fn<DiscountDialogProps["onApply"]>(() => null);
  render(
    <ModalFrame title="Desconto" onClose={() => undefined}>
      <DiscountDialog db={db()} sale={sale} operator={caixa} session={{ descontoMaxOperador: 5 }} onApply={onApply} {...props} />
    </ModalFrame>,
  );
  return { onApply, user: userEvent.setup() };
}

describe("DiscountDialog", () => {
  it("offers the selected item and the whole sale", () => {
    show();
    const options = screen.getAllByRole("option");
    expect(options.map((o) => o.textContent)).toEqual([`No item: Café (R$${NBSP}25,80)`, `No total da venda (R$${NBSP}35,80)`]);
  });

  it("disables the item without a selection and the sale without lines", () => {
    show({ sale: makeSale([], { selected: null }) });
    const options = screen.getAllByRole("option");
    expect(options.map((o) => [o.textContent, o.getAttribute("aria-disabled")])).toEqual([
      ["No item", "true"],
      [`No total da venda (R$${NBSP}0,00)`, "true"],
    ]);
  });

  it("applies a discount within the limit at once", async () => {
    const { onApply, user } = show();
    await user.keyboard("{Enter}");
    screen.getByText(`Item: R$ 25,80 · seu limite: 5%`);
    await user.type(screen.getByLabelText("Desconto (10% ou 2,50; 0 tira o desconto)"), "1,29{Enter}");
    expect(onApply).toHaveBeenCalledWith({ kind: "item", lineId: cafe.lineId }, { kind: "valor", value: 129, by: "op1" }, null);
  });

  it.each([
    ["abc", "Valor inválido: use 10% ou 2,50"],
    ["150%", "Desconto inválido: maior que o valor ou acima de 100%"],
    ["40,00", "Desconto inválido: maior que o valor ou acima de 100%"],
  ])("refuses %j with %s", async (typed, text) => {
    const { onApply, user } = show();
    await user.click(screen.getAllByRole("option")[1]);
    await user.type(screen.getByRole("textbox"), `${typed}{Enter}`);
    expect(screen.getByRole("alert").textContent).toBe(text);
    expect(onApply).not.toHaveBeenCalled();
  });

  it("refuses on a promoted item a value above what is left after the promotion, before asking a PIN", async () => {
    const promoted = makeLine({ name: "Suco", unitPriceCents: 1000, promo: { ruleId: "r1", name: "Leve 2", discountCents: 400 } });
    const { onApply, user } = show({ sale: makeSale([promoted], { selected: promoted.lineId }) });
    await user.keyboard("{Enter}");
    screen.getByText(`Item: R$ 10,00 · seu limite: 5%`);
    await user.type(screen.getByRole("textbox"), "6,01{Enter}");
    expect(screen.getByRole("alert").textContent).toBe("Desconto inválido: maior que o valor ou acima de 100%");
    expect(screen.queryByLabelText("PIN de quem autoriza")).toBeNull();
    expect(onApply).not.toHaveBeenCalled();
  });

  it("asks for an authoriser's PIN above the limit", async () => {
    const { onApply, user } = show();
    await user.click(screen.getAllByRole("option")[1]);
    await user.type(screen.getByRole("textbox"), "10%{Enter}");
    screen.getByText("Desconto de 10% passa do seu limite (5%).");
    screen.getByText("Enter confirma · Esc cancela");

    const pin = screen.getByLabelText("PIN de quem autoriza") as HTMLInputElement;
    await user.type(pin, "1357{Enter}");
    expect(pin.value).toBe("");
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("PIN inválido ou sem permissão para autorizar"));
    expect(onApply).not.toHaveBeenCalled();

    await user.type(pin, "2468{Enter}");
    await waitFor(() => expect(onApply).toHaveBeenCalled());
    const [target, discount, authoriser] = onApply.mock.calls[0];
    expect(target).toEqual({ kind: "venda" });
    expect(discount).toEqual({ kind: "pct", value: 10, by: "op1", authorizedBy: "g1" });
    expect(authoriser).toMatchObject({ id: "g1", name: "Gabi" });
  });

  it("lets an operator who may authorise go up to 100 %", async () => {
    const { onApply, user } = show({ operator: gerente });
    await user.keyboard("{Enter}");
    screen.getByText(`Item: R$ 25,80 · seu limite: 100%`);
    await user.type(screen.getByRole("textbox"), "100%{Enter}");
    expect(onApply).toHaveBeenCalledWith({ kind: "item", lineId: cafe.lineId }, { kind: "pct", value: 100, by: "g1" }, null);
  });

  it("keeps the answer of onApply on the dialog", async () => {
    const { user } = show({ onApply: () => "Item cancelado: não pode ser alterado" });
    await user.keyboard("{Enter}");
    await user.type(screen.getByRole("textbox"), "0{Enter}");
    expect(screen.getByRole("alert").textContent).toBe("Item cancelado: não pode ser alterado");
  });

  it("shows a failure of onApply within the limit and stays open", async () => {
    const { user } = show({
      onApply: () => {
        throw new Error("banco ocupado");
      },
    });
    await user.keyboard("{Enter}");
    await user.type(screen.getByRole("textbox"), "5%{Enter}");
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("banco ocupado"));
    screen.getByRole("textbox");
  });
});
