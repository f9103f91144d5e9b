import { describe, expect, it } from "vitest";
import { isMeasuredUnit, isValidQuantity } from "./quantity";

describe("isValidQuantity", () => {
  it.each([
    ["KG", 1.5, true],
    ["UN", 1.5, false],
    ["KG", 1.2345, false],
    ["KG", 1.005, true],
    ["UN", 99_999, true],
    ["UN", 100_000, false],
    ["KG", 99_999, true],
    ["UN", 0, false],
    ["KG", -1, false],
    ["UN", Number.NaN, false],
    ["UN", Number.POSITIVE_INFINITY, false],
    ["CX", 3, true],
    ["ML", 0.001, true],
    ["M", 0.0001, false],
  ])("%s %s is %s", (unit, quantity, valid) => {
    expect(isValidQuantity(unit, quantity)).toBe(valid);
  });

  it("knows the measured units", () => {
    expect(["KG", "G", "L", "ML", "M"].every(isMeasuredUnit)).toBe(true);
    expect(["UN", "CX", "PCT", "DZ"].some(isMeasuredUnit)).toBe(false);
  });
});
