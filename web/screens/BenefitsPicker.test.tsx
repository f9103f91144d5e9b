// @vitest-environment jsdom
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { type CustomerBenefit } from "../records/customerBenefit";
import { BENEFITS_PICKER_TITLE, BenefitsPicker, type BenefitsPickerProps } from "./BenefitsPicker";
import { ModalFrame } from "./components/ModalFrame";

afterEach(cleanup);

const NBSP = "\u00a0";
const referral: CustomerBenefit = {
  id: "b1",
  role: "indicador",
  tipo: "pct",
  valor: 1000,
  minCompraCents: 0,
  tetoCents: 1500,
  acumulaPromocao: true,
  expiresAt: new Date(2027, 2, 31, 12).getTime(),
};
const redemption: CustomerBenefit = {
  id: "FID-100",
  role: "fidelidade",
  tipo: "valor",
  valor: 500,
  minCompraCents: 0,
  tetoCents: null,
  acumulaPromocao: true,
  expiresAt: 9007199254740991,
  pontos: 100,
};

function show(props: Partial<BenefitsPickerProps> = {}) {
  const onUse = vi.fn<BenefitsPickerProps["onUse"]>(() => null);
  const onSkip = vi.fn();
  render(
    <ModalFrame title={BENEFITS_PICKER_TITLE} onClose={onSkip}>
      <BenefitsPicker customerName="Ana" benefits={[referral, redemption]} onUse={onUse} onSkip={onSkip} {...props} />
    </ModalFrame>,
  );
  return { onUse, onSkip, user: userEvent.setup() };
}

const options = () => screen.getAllByRole("option").map((o) => o.textContent);

describe("BenefitsPicker", () => {
  it("lists the benefits with the referral's expiry, the Enter hint first and Agora não last", () => {
    show({ balanceText: "350 pontos" });
    expect(screen.getByRole("heading").textContent).toBe("Benefícios do cliente");
    screen.getByText("Fidelidade: 350 pontos");
    screen.getByText("Ana pode usar:");
    expect(options()).toEqual([
      `10% de desconto por indicar (até R$${NBSP}15,00) · vale até 31/03/2027Enter`,
      `R$${NBSP}5,00 de desconto por 100 pontos`,
      "Agora não",
    ]);
  });

  it.each([
    [[referral, referral], "Ana tem 2 benefício(s) do Indique e ganhe:", "Agora não"],
    [[], "Ana ainda não tem pontos para trocar.", "Fechar"],
  ])("introduces %j", (benefits, intro, last) => {
    show({ benefits });
    screen.getByText(intro);
    expect(options().at(-1)).toBe(last);
    expect(screen.queryByText(/^Fidelidade:/)).toBeNull();
  });

  it("lists a referral that never expires without a date", () => {
    show({ benefits: [{ ...referral, expiresAt: 9007199254740991 }] });
    expect(options()).toEqual([`10% de desconto por indicar (até R$${NBSP}15,00)Enter`, "Agora não"]);
  });

  it("uses the chosen benefit with Enter", async () => {
    const { onUse, user } = show();
    await user.keyboard("{ArrowDown}{Enter}");
    expect(onUse).toHaveBeenCalledWith(redemption);
  });

  it.each([
    ["the first benefit when the sale qualifies for it", [true, true], referral],
    ["the first one the sale qualifies for", [false, true], redemption],
  ])("Enter at once uses %s", async (_case, qualifies, used) => {
    const { onUse, user } = show({ usable: (benefit) => qualifies[[referral, redemption].indexOf(benefit)] });
    expect(screen.getAllByRole("option").find((o) => o.textContent.endsWith("Enter"))).toBe(document.activeElement);
    await user.keyboard("{Enter}");
    expect(onUse).toHaveBeenCalledWith(used);
  });

  it("Enter at once closes the picker when the sale qualifies for none", async () => {
    const { onUse, onSkip, user } = show({ usable: () => false });
    await user.keyboard("{Enter}");
    expect(onSkip).toHaveBeenCalled();
    expect(onUse).not.toHaveBeenCalled();
  });

  it("shows a refusal and stays open", async () => {
    const { onUse, onSkip, user } = show();
    onUse.mockReturnValue("Benefício vencido");
    await user.click(screen.getAllByRole("option")[0]);
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("Benefício vencido"));
    expect(onSkip).not.toHaveBeenCalled();
    expect(options()).toHaveLength(3);
  });

  it("skips with the last entry", async () => {
    const { onUse, onSkip, user } = show({ benefits: [] });
    await user.keyboard("{Enter}");
    expect(onSkip).toHaveBeenCalled();
    expect(onUse).not.toHaveBeenCalled();
  });
});
