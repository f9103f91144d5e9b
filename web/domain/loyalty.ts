// The loyalty programme: points or cashback earned on a finalised sale, the
// redemptions offered as customer benefits, and the figures a sale keeps and
// its receipt prints.
import { type CustomerBenefit } from "../records/customerBenefit";
import { loyaltyAmountText, type LoyaltyMode } from "./loyaltyText";
import { formatBRL, percentOf, ptBrInteger } from "./money";
import { saleTotalCents, subtotalCents, type Sale, type SaleFidelidade } from "./sale";

export { loyaltyAmountText, type LoyaltyMode } from "./loyaltyText";

export interface Faixa {
  readonly pontos: number;
  readonly descontoCents: number;
}

export interface FidelidadeSettings {
  readonly ativo: boolean;
  readonly modo: LoyaltyMode;
  /** Centavos of purchase per point. */
  readonly centsPorPonto: number;
  /** Cashback per cent, 0 for none. */
  readonly cashbackPct: number;
  readonly validadeDias: number | null;
  /** Sorted by `pontos` ascending. */
  readonly faixas: readonly Faixa[];
  /** Smallest cashback redemption, centavos. */
  readonly minResgateCents: number;
  readonly avisarWhatsApp: boolean;
}

/** The instant of a redemption option: it never expires. */
export const NEVER_EXPIRES = 9007199254740991;

function wholeIn(value: unknown, min: number, max: number): value is number {
  return typeof value === "number" && Number.isInteger(value) && value >= min && value <= max;
}

function faixasOf(value: unknown): Faixa[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter(
      (entry): entry is Faixa =>
        typeof entry === "object" && entry !== null && wholeIn(entry.pontos, 1, 1_000_000) && wholeIn(entry.descontoCents, 1, 100_000_000),
    )
    .map((entry) => ({ pontos: entry.pontos, descontoCents: entry.descontoCents }))
    .sort((a, b) => a.pontos - b.pontos);
}

/** The programme from the store setting `pdv.fidelidade`; null when it is absent or not an object. */
export function parseFidelidadeSettings(raw: unknown): FidelidadeSettings | null {
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) return null;
  const v = raw as Record<string, unknown>;
  const cashbackPct = v.cashbackPct;
  return {
    ativo: v.ativo === true,
    modo: v.modo === "cashback" ? "cashback" : "pontos",
    centsPorPonto: wholeIn(v.centsPorPonto, 1, 1_000_000) ? v.centsPorPonto : 100,
    cashbackPct: typeof cashbackPct === "number" && Number.isFinite(cashbackPct) && cashbackPct > 0 && cashbackPct <= 100 ? cashbackPct : 0,
    validadeDias: wholeIn(v.validadeDias, 1, 3650) ? v.validadeDias : null,
    faixas: faixasOf(v.faixas),
    minResgateCents: wholeIn(v.minResgateCents, 0, 100_000_000) ? v.minResgateCents : 0,
    avisarWhatsApp: v.avisarWhatsApp !== false,
  };
}

/** The sale total less what was paid as fiado or crediário, never below 0. */
export function loyaltyEligibleCents(sale: Sale): number {
  const onCredit = (sale.payments ?? []).filter((p) => p.method === "fiado" || p.method === "crediario").reduce((sum, p) => sum + p.amountCents, 0);
  return Math.max(0, saleTotalCents(sale) - onCredit);
}

/** Points (or cashback centavos) the sale earns: 0 without an active programme or a registered customer. */
export function loyaltyEarned(settings: FidelidadeSettings | null, sale: Sale): number {
  if (!settings?.ativo || !sale.customer?.id) return 0;
  const eligible = loyaltyEligibleCents(sale);
  if (settings.modo === "cashback") return percentOf(eligible, settings.cashbackPct, "down");
  return Math.floor(eligible / settings.centsPorPonto);
}

function redemption(pontos: number, valor: number): CustomerBenefit {
  return {
    id: `FID-${pontos}`,
    role: "fidelidade",
    tipo: "valor",
    valor,
    minCompraCents: 0,
    tetoCents: null,
    acumulaPromocao: true,
    expiresAt: NEVER_EXPIRES,
    pontos,
  };
}

/**
 * The redemptions a balance allows on the sale: in cashback mode one option of
 * the balance (held to the subtotal); in points mode every faixa within the
 * balance, those that fit the purchase first, then the largest first.
 */
export function loyaltyRedemptionOptions(settings: FidelidadeSettings | null, balance: number, sale: Sale | null): CustomerBenefit[] {
  if (!settings?.ativo || balance <= 0) return [];
  const s = sale ? subtotalCents(sale) : 0;
  if (settings.modo === "cashback") {
    if (balance < Math.max(1, settings.minResgateCents)) return [];
    const amount = s > 0 ? Math.min(balance, s) : balance;
    return [redemption(amount, amount)];
  }
  const fits = (f: Faixa) => s <= 0 || f.descontoCents <= s;
  return settings.faixas
    .filter((f) => f.pontos <= balance)
    .sort((a, b) => Number(fits(b)) - Number(fits(a)) || b.pontos - a.pontos)
    .map((f) => redemption(f.pontos, f.descontoCents));
}

export interface ReceiptLine {
  readonly label: string;
  readonly value: string;
}

/** The FIDELIDADE block of the receipt: redemption, earned and balance. */
export function loyaltyReceiptLines(fidelidade: SaleFidelidade | null | undefined): ReceiptLine[] {
  if (!fidelidade || (fidelidade.resgate == null && fidelidade.ganhos == null)) return [];
  const cashback = fidelidade.modo === "cashback";
  const amount = (n: number) => (cashback ? formatBRL(n) : ptBrInteger(n));
  const lines: ReceiptLine[] = [];
  const { resgate, ganhos, saldo } = fidelidade;
  if (resgate != null) {
    lines.push({
      label: cashback ? "Cashback usado" : `Resgate ${loyaltyAmountText({ modo: "pontos" }, resgate.pontos)}`,
      value: `-${formatBRL(resgate.descontoCents)}`,
    });
  }
  if (ganhos != null) lines.push({ label: cashback ? "Cashback nesta compra" : "Pontos nesta compra", value: amount(ganhos) });
  if (saldo != null) lines.push({ label: cashback ? "Saldo de cashback" : "Saldo de pontos", value: amount(saldo) });
  return lines;
}
