import { describe, expect, it } from "vitest";
import {
  allocateCents,
  divideRounded,
  formatBRL,
  formatBRLShort,
  formatCents,
  multiplyByDecimal,
  multiplyMilli,
  parseMoney,
  percentHundredthsOf,
  percentOf,
  reaisToCents,
  scaleCents,
  splitCents,
  toMilli,
  toScaledInteger,
} from "./money";

const NBSP = "\u00a0";

describe("divideRounded", () => {
  it.each([
    [5, 2, "halfUp", 3],
    [5, 2, "down", 2],
    [5, 2, "up", 3],
    [4, 2, "up", 2],
    [7, 3, "halfUp", 2],
    [-5, 2, "halfUp", -3],
    [-5, 2, "down", -2],
    [-7, 3, "up", -3],
    [5, -2, "halfUp", -3],
    [9999, 10000, "halfUp", 1],
    [4999, 10000, "halfUp", 0],
    [5000, 10000, "halfUp", 1],
  ] as const)("%i / %i (%s) = %i", (n, d, mode, want) => {
    expect(divideRounded(n, d, mode)).toBe(want);
  });

  it("refuses a zero denominator and non-integers", () => {
    expect(() => divideRounded(1, 0)).toThrow(RangeError);
    expect(() => divideRounded(1.5, 2)).toThrow(RangeError);
  });
});

describe("decimal numbers read as written", () => {
  it.each([
    [1.005, 2, 101], // Math.round(1.005 * 100) would give 100
    [1.015, 2, 102],
    [0.29, 2, 29],
    [2.675, 2, 268],
    [1.5, 3, 1500],
    [0.0005, 3, 1],
    [0.0004, 3, 0],
    [-1.005, 2, -101],
    [1e-7, 2, 0],
    [12, 2, 1200],
  ])("toScaledInteger(%f, %i) = %i", (v, d, want) => {
    expect(toScaledInteger(v, d)).toBe(want);
  });

  it("toMilli and reaisToCents", () => {
    expect(toMilli(0.333)).toBe(333);
    expect(toMilli(1.2345)).toBe(1235);
    expect(toMilli(1.2345, "down")).toBe(1234);
    expect(reaisToCents(10.005)).toBe(1001);
    expect(reaisToCents(1234.56)).toBe(123456);
  });
});

describe("price x quantity and percentages", () => {
  it.each([
    // priceCents, milli, want
    [999, 1500, 1499], // 1498.5 -> 1499
    [333, 3000, 999],
    [1, 500, 1],
    [1, 499, 0],
    [12345, 333, 4111], // 4110.885
  ])("multiplyMilli(%i, %i) = %i", (p, q, want) => {
    expect(multiplyMilli(p, q)).toBe(want);
  });

  it.each([
    [100, 1.005, 101], // 100.5 -> 101
    [333, 3, 999],
    [1999, 0.335, 670], // 669.665
    [999, 0.5, 500], // 499.5
  ])("multiplyByDecimal(%i, %f) = %i", (c, f, want) => {
    expect(multiplyByDecimal(c, f)).toBe(want);
  });

  it.each([
    [999, 250, "halfUp", 25], // 24.975
    [999, 1000, "halfUp", 100], // 99.9
    [1000, 1050, "halfUp", 105],
    [1005, 1000, "halfUp", 101], // 100.5
    [1005, 1000, "down", 100],
    [1001, 1000, "up", 101],
  ] as const)("percentHundredthsOf(%i, %i, %s) = %i", (a, h, mode, want) => {
    expect(percentHundredthsOf(a, h, mode)).toBe(want);
  });

  it.each([
    [999, 2.5, 25],
    [999, 10, 100],
    [100, 0.5, 1], // 0.5 -> 1
    [12345, 12.34, 1523], // 1523.373
  ])("percentOf(%i, %f) = %i", (a, p, want) => {
    expect(percentOf(a, p)).toBe(want);
  });

  it("scaleCents shares proportionally", () => {
    expect(scaleCents(1000, 1, 3)).toBe(333);
    expect(scaleCents(1000, 2, 3)).toBe(667);
    expect(scaleCents(1000, 2, 3, "down")).toBe(666);
  });
});

describe("splitting", () => {
  it.each([
    [1000, 3, [333, 333, 334]],
    [1000, 1, [1000]],
    [2, 3, [0, 0, 2]],
    [-1000, 3, [-333, -333, -334]],
    [999, 4, [249, 249, 249, 252]],
  ])("splitCents(%i, %i)", (t, n, want) => {
    expect(splitCents(t, n)).toEqual(want);
  });

  it("allocateCents keeps the total", () => {
    expect(allocateCents(100, [1, 1, 1])).toEqual([33, 33, 34]);
    expect(allocateCents(100, [300, 700])).toEqual([30, 70]);
    expect(allocateCents(7, [0, 0])).toEqual([0, 7]);
    expect(allocateCents(5, [])).toEqual([]);
    const shares = allocateCents(12345, [17, 23, 999, 1]);
    expect(shares.reduce((a, b) => a + b, 0)).toBe(12345);
  });

  it("refuses zero parts", () => {
    expect(() => splitCents(10, 0)).toThrow(RangeError);
  });
});

describe("parseMoney", () => {
  it.each([
    ["1.234,56", 123456],
    ["12.5", 1250],
    ["1.234", null],
    ["0,1", 10],
    ["  1.234,56  ", 123456],
    ["-5", null],
    ["", null],
    ["   ", null],
    ["0,29", 29],
    ["1,005", null],
    ["10", 1000],
    ["10,", null],
    [",5", null],
    ["1,2,3", null],
    ["1.000.000,00", 100000000],
    ["R$ 5", null],
    ["abc", null],
  ])("%j -> %j", (text, want) => {
    expect(parseMoney(text)).toBe(want);
  });

  it("every two-decimal amount round-trips through formatCents", () => {
    for (let c = 0; c < 100000; c += 7) expect(parseMoney(formatCents(c))).toBe(c);
  });
});

describe("money texts", () => {
  it.each([
    [123456, `R$${NBSP}1.234,56`],
    [0, `R$${NBSP}0,00`],
    [5, `R$${NBSP}0,05`],
    [-5, `-R$${NBSP}0,05`],
    [-123456789, `-R$${NBSP}1.234.567,89`],
    [100000000, `R$${NBSP}1.000.000,00`],
  ])("formatBRL(%i)", (c, want) => {
    expect(formatBRL(c)).toBe(want);
  });

  it("formatBRL matches Node's pt-BR Intl currency text", () => {
    const intl = new Intl.NumberFormat("pt-BR", { style: "currency", currency: "BRL" });
    const cases = [0, 1, 5, 10, 99, 100, 101, 999, 1000, 123456, 100000, 9999999, 123456789, 90071992547];
    for (const c of [...cases, ...cases.filter((x) => x !== 0).map((x) => -x)]) {
      expect(formatBRL(c)).toBe(intl.format(c / 100));
    }
  });

  it.each([
    [5, "0,05"],
    [123456, "1234,56"],
    [0, "0,00"],
    [100, "1,00"],
    [-5, "-0,05"],
  ])("formatCents(%i) = %s", (c, want) => {
    expect(formatCents(c)).toBe(want);
  });

  it.each([
    [5000, "R$ 50"],
    [100000, "R$ 1.000"],
    [1250, "R$ 12,5"],
    [1234, "R$ 12,34"],
    [200, "R$ 2"],
    [5, "R$ 0,05"],
    [0, "R$ 0"],
    [-150050, "R$ -1.500,5"],
  ])("formatBRLShort(%i) = %s", (c, want) => {
    expect(formatBRLShort(c)).toBe(want);
  });

  it("formatBRLShort matches Node's pt-BR Intl number text", () => {
    const intl = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 2 });
    for (const c of [0, 1, 10, 200, 1250, 5000, 123456, 100000, 20000000, -1250]) {
      expect(formatBRLShort(c)).toBe(`R$ ${intl.format(c / 100)}`);
    }
  });
});
