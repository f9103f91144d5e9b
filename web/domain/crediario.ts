// The store's own instalment credit: its settings, the plan of one crediário
// payment with its due dates and instalments, and the periodicity text.
import { percentOf, splitCents } from "./money";
import type { CrediarioPlan } from "../records/payment";

export type CrediarioUnit = "dia" | "semana" | "mes";

export interface CrediarioMode {
  readonly id: string;
  /** At most 30 characters. */
  readonly nome: string;
  /** Units between due dates, 1-365. */
  readonly intervalo: number;
  readonly unidade: CrediarioUnit;
  readonly ativo: boolean;
  /** 1-120. */
  readonly maxParcelas: number;
  /** Surcharge on the amount, per cent 0-100. */
  readonly acrescimoPct: number;
}

export interface CrediarioSettings {
  readonly modos: readonly CrediarioMode[];
  /** "exigir": above the available credit is refused; "autorizar": it needs an authoriser. */
  readonly semLimite: "exigir" | "autorizar";
  /** Credit limit of a customer registered at the register, centavos. */
  readonly limiteInicialCents: number;
  /** Late fine, per cent 0-2. */
  readonly multaPct: number;
  /** Daily late interest, per cent 0-1. */
  readonly jurosDiaPct: number;
}

const MAX_MODES = 12;
const MAX_NAME = 30;

const presets: Readonly<Record<string, { nome: string; intervalo: number; unidade: CrediarioUnit }>> = {
  diaria: { nome: "Diária", intervalo: 1, unidade: "dia" },
  semanal: { nome: "Semanal", intervalo: 1, unidade: "semana" },
  mensal: { nome: "Mensal", intervalo: 1, unidade: "mes" },
};

export const defaultCrediarioMode: CrediarioMode = {
  id: "mensal",
  nome: "Mensal",
  intervalo: 1,
  unidade: "mes",
  ativo: true,
  maxParcelas: 6,
  acrescimoPct: 0,
};

export const defaultCrediarioSettings: CrediarioSettings = {
  modos: [defaultCrediarioMode],
  semLimite: "autorizar",
  limiteInicialCents: 0,
  multaPct: 2,
  jurosDiaPct: 0.033,
};

type Raw = Record<string, unknown>;

function isObject(value: unknown): value is Raw {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A number, or a text holding one; null for anything else (empty text included). */
function numberSetting(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value === "string" && value.trim() !== "") {
    const n = Number(value);
    return Number.isFinite(n) ? n : null;
  }
  return null;
}

function held(value: unknown, min: number, max: number, fallback: number, whole = false): number {
  const n = numberSetting(value);
  if (n === null) return fallback;
  return Math.min(max, Math.max(min, whole ? Math.floor(n) : n));
}

/** The candidate modes the raw setting describes, before they are checked. */
function candidateModes(raw: Raw): Raw[] {
  const { modos, periodicidade } = raw;
  if (Array.isArray(modos)) return modos.map((entry) => (isObject(entry) ? entry : {}));
  if (isObject(modos)) {
    return Object.entries(modos).map(([key, value]) => ({
      ...(presets[key] ? { id: key, ...presets[key] } : {}),
      ...(isObject(value) ? value : {}),
    }));
  }
  if (typeof periodicidade === "string" && presets[periodicidade]) {
    return [
      {
        id: periodicidade,
        ...presets[periodicidade],
        ativo: true,
        maxParcelas: raw.maxParcelas,
        acrescimoPct: raw.acrescimoPct,
      },
    ];
  }
  return [];
}

function candidateName(entry: Raw): string {
  return typeof entry.nome === "string" ? entry.nome.trim() : "";
}

function unitOf(value: unknown): CrediarioUnit {
  return value === "dia" || value === "semana" || value === "mes" ? value : "dia";
}

/** The crediário settings from the raw `pdv.crediario` value (absent counts as empty). */
export function parseCrediarioSettings(raw: unknown): CrediarioSettings {
  const value = isObject(raw) ? raw : {};
  const kept = candidateModes(value)
    .filter((entry) => Object.keys(entry).length > 0 && candidateName(entry) !== "")
    .slice(0, MAX_MODES);
  const modos = kept.map((entry, index): CrediarioMode => ({
    id: entry.id != null && entry.id !== "" ? String(entry.id) : `m${index + 1}`,
    nome: Array.from(candidateName(entry)).slice(0, MAX_NAME).join(""),
    intervalo: held(entry.intervalo, 1, 365, 1, true),
    unidade: unitOf(entry.unidade),
    ativo: Boolean(entry.ativo),
    maxParcelas: held(entry.maxParcelas, 1, 120, 6, true),
    acrescimoPct: held(entry.acrescimoPct, 0, 100, 0),
  }));
  return {
    modos: modos.length > 0 ? modos : defaultCrediarioSettings.modos,
    semLimite: value.semLimite === "exigir" ? "exigir" : "autorizar",
    limiteInicialCents: held(value.limiteInicialCents, 0, 100_000_000, 0, true),
    multaPct: held(value.multaPct, 0, 2, 2),
    jurosDiaPct: held(value.jurosDiaPct, 0, 1, 0.033),
  };
}

/** The modes the payment screen offers, in their order. */
export function activeCrediarioModes(settings: CrediarioSettings): CrediarioMode[] {
  return settings.modos.filter((mode) => mode.ativo);
}

function isoDate(date: Date): string {
  const y = String(date.getFullYear()).padStart(4, "0");
  const m = String(date.getMonth() + 1).padStart(2, "0");
  const d = String(date.getDate()).padStart(2, "0");
  return `${y}-${m}-${d}`;
}

/**
 * The local date (YYYY-MM-DD) of the k-th due date from today: k intervals on.
 * Months keep the day of the month where the month has it, else take its last
 * day (31 January plus one month is 28 or 29 February).
 */
export function crediarioDueDate(today: Date, mode: Pick<CrediarioMode, "intervalo" | "unidade">, k: number): string {
  const year = today.getFullYear();
  const month = today.getMonth();
  const day = today.getDate();
  const step = mode.intervalo * k;
  switch (mode.unidade) {
    case "semana":
      return isoDate(new Date(year, month, day + 7 * step));
    case "mes": {
      const daysInMonth = new Date(year, month + step + 1, 0).getDate();
      return isoDate(new Date(year, month + step, Math.min(day, daysInMonth)));
    }
    default:
      return isoDate(new Date(year, month, day + step));
  }
}

/**
 * The plan of a crediário payment of `amountCents` in `installments`
 * instalments: the surcharge rounded half up, equal instalments rounded down
 * with the rest on the last one, the first due one interval after today.
 */
export function crediarioPlan(
  amountCents: number,
  installments: number,
  mode: CrediarioMode,
  settings: Pick<CrediarioSettings, "multaPct" | "jurosDiaPct">,
  today: Date,
): CrediarioPlan {
  const acrescimoCents = percentOf(amountCents, mode.acrescimoPct);
  const totalCents = amountCents + acrescimoCents;
  const amounts = splitCents(totalCents, installments);
  return {
    installments,
    periodicidade: mode.nome,
    intervalo: mode.intervalo,
    unidade: mode.unidade,
    acrescimoCents,
    totalCents,
    multaPct: settings.multaPct,
    jurosDiaPct: settings.jurosDiaPct,
    schedule: amounts.map((amount, index) => ({
      n: index + 1,
      due: crediarioDueDate(today, mode, index + 1),
      amountCents: amount,
    })),
  };
}

const unitWords: Readonly<Record<CrediarioUnit, { every: string; plural: string }>> = {
  dia: { every: "todo dia", plural: "dias" },
  semana: { every: "toda semana", plural: "semanas" },
  mes: { every: "todo mês", plural: "meses" },
};

/** "todo dia", "toda semana", "todo mês", or "a cada 15 dias", "a cada 2 semanas", "a cada 3 meses". */
export function crediarioPeriodicity(planOrMode: { intervalo: number; unidade: CrediarioUnit }): string {
  const words = unitWords[planOrMode.unidade] ?? unitWords.dia;
  return planOrMode.intervalo === 1 ? words.every : `a cada ${planOrMode.intervalo} ${words.plural}`;
}
