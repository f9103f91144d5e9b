// OKLCH colour arithmetic for the brand theme: hex parsing, OKLab conversions,
// sRGB gamut fitting and WCAG 2 contrast.

/** A colour in OKLCH: lightness 0-1, chroma, hue in degrees. */
export interface Oklch {
  readonly l: number;
  readonly c: number;
  readonly h: number;
}

/** Linear (not gamma-encoded) sRGB channels. */
export interface LinearRgb {
  readonly r: number;
  readonly g: number;
  readonly b: number;
}

const HEX_COLOUR = /^#?([0-9a-f]{3}|[0-9a-f]{6})$/i;
const GAMUT_SLACK = 0.0001;
const ACHROMATIC_CHROMA = 0.0001;
const FIT_ROUNDS = 24;

export const TEXT_CONTRAST = 4.5;
export const EDGE_CONTRAST = 3;

/** True for an object carrying finite numeric l, c and h. */
export function isOklch(value: unknown): value is Oklch {
  if (typeof value !== "object" || value === null) return false;
  const { l, c, h } = value as Record<string, unknown>;
  return [l, c, h].every((n) => typeof n === "number" && Number.isFinite(n));
}

/** True when the text is a 3- or 6-digit hex colour, with or without "#", blanks around allowed. */
export function isHexColour(text: string): boolean {
  return HEX_COLOUR.test(text.trim());
}

function srgbToLinear(x: number): number {
  return x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
}

/** Converts a hex colour text to OKLCH; throws "cor inválida: <text>" for anything else. */
export function hexToOklch(text: string): Oklch {
  const match = HEX_COLOUR.exec(text.trim());
  if (!match) throw new Error(`cor inválida: ${text}`);
  let digits = match[1];
  if (digits.length === 3) digits = [...digits].map((d) => d + d).join("");
  const [r, g, b] = [0, 2, 4].map((i) => srgbToLinear(parseInt(digits.slice(i, i + 2), 16) / 255));

  const l = Math.cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const m = Math.cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const s = Math.cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);

  const L = 0.2104542553 * l + 0.793617785 * m - 0.0040720468 * s;
  const A = 1.9779984951 * l - 2.428592205 * m + 0.4505937099 * s;
  const B = 0.0259040371 * l + 0.7827717662 * m - 0.808675766 * s;

  const c = Math.hypot(A, B);
  if (c < ACHROMATIC_CHROMA) return { l: L, c, h: 0 };
  const degrees = (Math.atan2(B, A) * 180) / Math.PI;
  return { l: L, c, h: degrees < 0 ? degrees + 360 : degrees };
}

/** OKLCH to linear sRGB, without gamma encoding and without clamping. */
export function oklchToLinearRgb({ l: L, c, h }: Oklch): LinearRgb {
  const radians = (h * Math.PI) / 180;
  const A = c * Math.cos(radians);
  const B = c * Math.sin(radians);

  const l = (L + 0.3963377774 * A + 0.2158037573 * B) ** 3;
  const m = (L - 0.1055613458 * A - 0.0638541728 * B) ** 3;
  const s = (L - 0.0894841775 * A - 1.291485548 * B) ** 3;

  return {
    r: 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
    g: -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
    b: -0.0041960863 * l - 0.7034186147 * m + 1.707614701 * s,
  };
}

/** True when every linear channel lies within 0-1 (with a small slack). */
export function inGamut(colour: Oklch): boolean {
  const { r, g, b } = oklchToLinearRgb(colour);
  return [r, g, b].every((x) => x >= -GAMUT_SLACK && x <= 1 + GAMUT_SLACK);
}

/**
 * Clamps the lightness to 0-1 and, when the colour is outside sRGB, lowers its chroma
 * by 24 rounds of bisection to the largest in-gamut value; hue and lightness stay.
 */
export function fitToGamut(colour: Oklch): Oklch {
  const l = Math.min(1, Math.max(0, colour.l));
  const clamped = { l, c: colour.c, h: colour.h };
  if (inGamut(clamped)) return clamped;
  let low = 0;
  let high = colour.c;
  for (let round = 0; round < FIT_ROUNDS; round++) {
    const mid = (low + high) / 2;
    if (inGamut({ l, c: mid, h: colour.h })) low = mid;
    else high = mid;
  }
  return { l, c: low, h: colour.h };
}

/** WCAG 2 relative luminance of the gamut-fitted colour. */
export function relativeLuminance(colour: Oklch): number {
  const { r, g, b } = oklchToLinearRgb(fitToGamut(colour));
  const clamp = (x: number) => Math.min(1, Math.max(0, x));
  return 0.2126 * clamp(r) + 0.7152 * clamp(g) + 0.0722 * clamp(b);
}

/** WCAG 2 contrast ratio of two colours (1 to 21). */
export function contrastRatio(a: Oklch, b: Oklch): number {
  const la = relativeLuminance(a);
  const lb = relativeLuminance(b);
  return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
}

/** Lowers the lightness in steps of 0.01 (refitting each time) until the test passes or l <= 0.05. */
export function darkenUntil(colour: Oklch, test: (candidate: Oklch) => boolean): Oklch {
  let current = fitToGamut(colour);
  while (!test(current) && current.l > 0.05) {
    current = fitToGamut({ ...current, l: current.l - 0.01 });
  }
  return current;
}

/**
 * Shifts the lightness by delta, then delta/2, delta/4… while the shift exceeds 0.005,
 * answering the first fitted result with text contrast against `other`; else the colour itself.
 */
export function shiftWithContrast(colour: Oklch, delta: number, other: Oklch): Oklch {
  for (let shift = delta; Math.abs(shift) > 0.005; shift /= 2) {
    const candidate = fitToGamut({ ...colour, l: colour.l + shift });
    if (contrastRatio(candidate, other) >= TEXT_CONTRAST) return candidate;
  }
  return colour;
}

/** The CSS text of a colour: "oklch(L C H)" with three, three and one decimals. */
export function oklchCss({ l, c, h }: Oklch): string {
  return `oklch(${l.toFixed(3)} ${c.toFixed(3)} ${h.toFixed(1)})`;
}
