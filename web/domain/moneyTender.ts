// Quick amounts and note adders offered for a cash payment.

import { divideRounded } from "./money";

/** The note adders of the cash tender panel, in centavos (R$ 2, 5, 10, 20, 50, 100). */
export const cashTenderAdders: readonly number[] = [200, 500, 1000, 2000, 5000, 10000];

const roundingSteps = [500, 1000, 5000, 10000];
const noteValues = [500, 1000, 2000, 5000, 10000, 20000];

/**
 * The quick amounts for an amount due in centavos: the amount itself, then at
 * most three larger amounts in ascending order (the amount rounded up to the
 * next R$ 5, 10, 50, 100, and the notes above it). Empty unless the amount is
 * a whole number above 0.
 */
export function cashTenderSuggestions(dueCents: number): number[] {
  if (!Number.isSafeInteger(dueCents) || dueCents <= 0) return [];
  const larger = new Set<number>();
  for (const step of roundingSteps) {
    const up = divideRounded(dueCents, step, "up") * step;
    if (up > dueCents) larger.add(up);
  }
  for (const note of noteValues) if (note > dueCents) larger.add(note);
  return [dueCents, ...[...larger].sort((a, b) => a - b).slice(0, 3)];
}
