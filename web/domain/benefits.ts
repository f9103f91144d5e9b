// Customer benefits (referral rewards and loyalty redemptions) and how one
// becomes the sale's discount; the customer of the sale and what changing it
// undoes.
import { loyaltyAmountText, type LoyaltyMode } from "./loyaltyText";
import { formatBRL, ptBrInteger } from "./money";
import { activeLines, discountValueCents, subtotalCents, type Discount, type Sale, type SaleCustomer } from "./sale";
import { formatDocument } from "./validators";
import type { Check } from "./result";
import type { CustomerBenefit } from "../records/customerBenefit";

export type BenefitResult = Check<{ readonly discount: Discount; readonly cents: number }, { readonly motivo: string }>;

/** "10,5" for 1050. */
function percentText(hundredths: number): string {
  return String(hundredths / 100).replace(".", ",");
}

/** The benefit as the picker and the operator read it. */
export function benefitLabel(benefit: CustomerBenefit): string {
  if (benefit.role === "fidelidade") {
    return `${formatBRL(benefit.valor)} de desconto por ${ptBrInteger(benefit.pontos ?? 0)} pontos`;
  }
  const value = benefit.tipo === "pct" ? `${percentText(benefit.valor)}% de desconto` : `${formatBRL(benefit.valor)} de desconto`;
  const why = benefit.role === "indicador" ? " por indicar" : " por ser indicado";
  const conditions: string[] = [];
  if (benefit.minCompraCents) conditions.push(`compra mínima ${formatBRL(benefit.minCompraCents)}`);
  if (benefit.tetoCents != null) conditions.push(`até ${formatBRL(benefit.tetoCents)}`);
  return value + why + (conditions.length > 0 ? ` (${conditions.join(", ")})` : "");
}

/**
 * Why the benefit cannot be used on the sale as its lines stand (its subtotal,
 * the minimum purchase, promotions, a redemption larger than the purchase), or
 * null when those conditions hold. Expiry and payments are checked only when
 * the benefit is first used.
 */
function benefitConditionFailure(benefit: CustomerBenefit, sale: Sale, subtotal: number): string | null {
  if (subtotal <= 0) return "Bipe os itens antes de usar o benefício";
  if (subtotal < benefit.minCompraCents) {
    return `Benefício vale em compras a partir de ${formatBRL(benefit.minCompraCents)}`;
  }
  if (!benefit.acumulaPromocao && activeLines(sale).some((line) => line.promo)) {
    return "Este benefício não acumula com promoção";
  }
  return null;
}

/** The discount the benefit gives on a subtotal, and its centavos. */
function benefitDiscount(benefit: CustomerBenefit, subtotal: number): { discount: Discount; cents: number } {
  const by = benefit.role === "fidelidade" ? "fidelidade" : "indicacao";
  let discount: Discount =
    benefit.tipo === "pct" ? { kind: "pct", value: Math.min(100, benefit.valor / 100), by } : { kind: "valor", value: Math.min(benefit.valor, subtotal), by };
  let cents = discountValueCents(discount, subtotal);
  if (benefit.tetoCents != null && cents > benefit.tetoCents) {
    discount = { kind: "valor", value: benefit.tetoCents, by };
    cents = benefit.tetoCents;
  }
  return { discount, cents };
}

/**
 * Checks the benefit against the sale and answers the discount it gives. A
 * percentage above 100 or a value above the subtotal gives at most the
 * subtotal, so the sale total never goes below 0.
 */
export function applyBenefit(benefit: CustomerBenefit, sale: Sale, now: number): BenefitResult {
  const subtotal = subtotalCents(sale);
  if (benefit.expiresAt < now) return { ok: false, motivo: "Benefício vencido" };
  const failure = benefitConditionFailure(benefit, sale, subtotal);
  if (failure !== null) return { ok: false, motivo: failure };
  if ((sale.payments ?? []).length > 0) return { ok: false, motivo: "Use o benefício antes de lançar os pagamentos" };
  if (benefit.role === "fidelidade" && benefit.valor > subtotal) {
    return { ok: false, motivo: "O desconto passa do valor da compra: escolha uma faixa menor" };
  }
  return { ok: true, ...benefitDiscount(benefit, subtotal) };
}

/** A sale after its benefit was checked again, with the operator's message when it changed. */
export interface BenefitRecheck {
  readonly sale: Sale;
  /** Null when nothing changed. */
  readonly message: string | null;
}

/** The points a smaller redemption spends: in proportion, rounded up to what pays for it, never more than before. */
function pointsFor(pontos: number, was: number, now: number): number {
  return Math.min(pontos, Math.ceil((pontos * now) / was));
}

/**
 * Checks the sale's benefit or loyalty redemption again after its lines or
 * quantities changed (the same sale object when nothing changes):
 * - a redemption takes off at most the subtotal: when that is less than it
 *   recorded, it is reduced to what it really takes off and spends its points
 *   in proportion (rounded up, never more than before); with nothing left to
 *   take off it is removed;
 * - a referral benefit (`benefit`: the customer's benefit of the sale's
 *   `beneficio.id`, null when no longer found) is removed when its conditions
 *   no longer hold, and otherwise its discount is worked out again.
 * Removing clears the sale discount it gave.
 */
export function recheckSaleBenefit(sale: Sale, benefit: CustomerBenefit | null, fidelidade: { readonly modo: LoyaltyMode } | null = null): BenefitRecheck {
  const subtotal = subtotalCents(sale);
  const resgate = sale.fidelidade?.resgate;
  if (resgate && sale.discount?.by === "fidelidade") {
    const takes = discountValueCents(sale.discount, subtotal);
    if (takes >= resgate.descontoCents) return { sale, message: null };
    if (takes <= 0) {
      return {
        sale: { ...sale, discount: null, fidelidade: null },
        message: "Resgate tirado da venda: a compra ficou sem valor",
      };
    }
    const pontos = pointsFor(resgate.pontos, resgate.descontoCents, takes);
    return {
      sale: {
        ...sale,
        discount: { kind: "valor", value: takes, by: "fidelidade" },
        fidelidade: { ...sale.fidelidade, resgate: { pontos, descontoCents: takes } },
      },
      message: `Resgate ajustado: ${loyaltyAmountText(fidelidade, pontos)} por -${formatBRL(takes)}`,
    };
  }

  const beneficio = sale.beneficio;
  if (!beneficio) return { sale, message: null };
  if (sale.discount?.by !== "indicacao") return { sale: { ...sale, beneficio: null }, message: null };
  const failure = benefit ? benefitConditionFailure(benefit, sale, subtotal) : subtotal <= 0 ? "" : null;
  if (failure !== null) {
    return {
      sale: { ...sale, discount: null, beneficio: null },
      message: failure === "" ? "Benefício tirado da venda" : `Benefício tirado da venda: ${failure}`,
    };
  }
  const { discount, cents } = benefit ? benefitDiscount(benefit, subtotal) : { discount: sale.discount, cents: discountValueCents(sale.discount, subtotal) };
  if (cents === beneficio.descontoCents && sameDiscount(discount, sale.discount)) return { sale, message: null };
  return {
    sale: { ...sale, discount, beneficio: { id: beneficio.id, descontoCents: cents } },
    message: `Benefício ajustado: -${formatBRL(cents)}`,
  };
}

function sameDiscount(a: Discount, b: Discount | null | undefined): boolean {
  return b != null && a.kind === b.kind && a.value === b.value && a.by === b.by;
}

export type BenefitUse = Check<{ readonly sale: Sale; readonly message: string }, { readonly motivo: string }>;

/**
 * Uses the benefit on the sale: its discount becomes the sale discount; a loyalty
 * redemption is kept in `fidelidade.resgate`, any other benefit in `beneficio`.
 */
export function saleWithBenefit(benefit: CustomerBenefit, sale: Sale, now: number, fidelidade: { readonly modo: LoyaltyMode } | null): BenefitUse {
  const result = applyBenefit(benefit, sale, now);
  if (!result.ok) return result;
  const { discount, cents } = result;
  if (benefit.role === "fidelidade" && (benefit.pontos ?? 0) > 0) {
    const pontos = benefit.pontos!;
    return {
      ok: true,
      sale: { ...sale, discount, fidelidade: { resgate: { pontos, descontoCents: cents } }, beneficio: null },
      message: `Resgate de ${loyaltyAmountText(fidelidade, pontos)}: -${formatBRL(cents)}`,
    };
  }
  return {
    ok: true,
    sale: { ...sale, discount, beneficio: { id: benefit.id, descontoCents: cents }, fidelidade: null },
    message: `Benefício aplicado: -${formatBRL(cents)}`,
  };
}

/** The customer as the operator reads it: the name, else the document, else "Cliente". */
export function customerLabel(customer: SaleCustomer | null | undefined): string {
  if (customer?.name) return customer.name;
  if (customer?.document) return `CPF/CNPJ ${formatDocument(customer.document)}`;
  return "Cliente";
}
