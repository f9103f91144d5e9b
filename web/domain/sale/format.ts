import { isMeasuredUnit } from "../../records/quantity";

const PT_BR_THREE_DECIMALS = new Intl.NumberFormat("pt-BR", {
  minimumFractionDigits: 3,
  maximumFractionDigits: 3,
});

/** "1,250 kg" for a measured unit, "2 un" otherwise. */
export function formatQuantity(unit: string, quantity: number): string {
  const amount = isMeasuredUnit(unit) ? PT_BR_THREE_DECIMALS.format(quantity) : String(quantity);
  return `${amount} ${unit.toLowerCase()}`;
}

const PT_BR_PERCENT = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 2 });

/** A percentage in pt-BR with at most two decimals and "%": 7,5%. */
export function formatPercent(percent: number): string {
  return `${PT_BR_PERCENT.format(percent)}%`;
}
