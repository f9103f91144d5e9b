// How the benchmarks word their figures.

/** The value at percentile `p` (0-100) of the values, by rank. */
export function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] ?? NaN;
}

/** A time in milliseconds, to a tenth. */
export const ms = (v: number) => `${v.toFixed(1)} ms`;
