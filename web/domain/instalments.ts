// The card instalment table offered for a credit-card payment: interest-free
// instalments first, then instalments with monthly interest by the price-table
// formula, down to the smallest instalment the store accepts.
import { divideRounded, toScaledInteger } from "./money";
import type { InstallmentOption } from "../records/instalmentOption";

export interface InstallmentSettings {
  /** 1-24. */
  readonly maxParcelas: number;
  /** 1-`maxParcelas`: instalment counts up to it carry no interest. */
  readonly semJuros: number;
  /** Monthly interest, per cent 0-20. */
  readonly jurosMesPct: number;
  /** Smallest instalment offered, centavos. */
  readonly parcelaMinCents: number;
}

export const defaultInstallmentSettings: InstallmentSettings = {
  maxParcelas: 12,
  semJuros: 3,
  jurosMesPct: 2.99,
  parcelaMinCents: 1000,
};

/** A number, or a text holding one; the fallback for anything else. */
function numeric(value: unknown, fallback: number): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : fallback;
  if (typeof value === "string" && value.trim() !== "") {
    const n = Number(value);
    return Number.isFinite(n) ? n : fallback;
  }
  return fallback;
}

/** The instalment settings from the raw `pdv.parcelamento` value, laid over the defaults. */
export function parseInstallmentSettings(raw: unknown): InstallmentSettings {
  const value = { ...defaultInstallmentSettings, ...(typeof raw === "object" && raw !== null ? raw : {}) } as Record<string, unknown>;
  const maxParcelas = Math.min(24, Math.max(1, Math.floor(numeric(value.maxParcelas, defaultInstallmentSettings.maxParcelas))));
  const semJuros = Math.min(maxParcelas, Math.max(1, Math.floor(numeric(value.semJuros, defaultInstallmentSettings.semJuros))));
  const jurosMesPct = Math.max(0, Math.min(20, numeric(value.jurosMesPct, 0)));
  const parcelaMinCents = Math.max(0, Math.floor(numeric(value.parcelaMinCents, defaultInstallmentSettings.parcelaMinCents)));
  return { maxParcelas, semJuros, jurosMesPct, parcelaMinCents };
}

// The monthly rate is taken as an exact fraction rate / RATE_SCALE of per cent.
const RATE_DECIMALS = 12;

/**
 * round(v x i / (1 - (1 + i)^-n)), half up, computed exactly: with i = a / b the
 * instalment is v x a x (a + b)^n / (b x ((a + b)^n - b^n)).
 */
function priceTableInstalment(amountCents: number, jurosMesPct: number, n: number): number {
  const a = BigInt(toScaledInteger(jurosMesPct, RATE_DECIMALS));
  const b = 100n * 10n ** BigInt(RATE_DECIMALS);
  const grown = (a + b) ** BigInt(n);
  return divideRounded(BigInt(amountCents) * a * grown, b * (grown - b ** BigInt(n)));
}

/**
 * The instalment choices for a credit-card amount. Interest-free rows round the
 * instalment up; the table ends before the first row (past 1x) whose instalment
 * is below `parcelaMinCents`.
 */
export function installmentTable(amountCents: number, settings: InstallmentSettings): InstallmentOption[] {
  const rows: InstallmentOption[] = [];
  for (let n = 1; n <= settings.maxParcelas; n++) {
    const semJuros = n <= settings.semJuros || settings.jurosMesPct === 0;
    const parcelCents = semJuros ? divideRounded(amountCents, n, "up") : priceTableInstalment(amountCents, settings.jurosMesPct, n);
    if (n > 1 && parcelCents < settings.parcelaMinCents) break;
    const totalCents = semJuros ? amountCents : parcelCents * n;
    rows.push({ n, parcelCents, totalCents, interestCents: totalCents - amountCents, semJuros });
  }
  return rows;
}
