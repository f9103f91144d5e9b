// How the loyalty programme writes an amount of points or cashback.
import { formatBRL, ptBrInteger } from "./money";

export type LoyaltyMode = "pontos" | "cashback";

/** "R$ 4,90 de cashback", or "1 ponto" / "25 pontos". */
export function loyaltyAmountText(settings: { readonly modo: LoyaltyMode } | null, n: number): string {
  if (settings?.modo === "cashback") return `${formatBRL(n)} de cashback`;
  return `${ptBrInteger(n)}${n === 1 || n === -1 ? " ponto" : " pontos"}`;
}
