import { describe, expect, it } from "vitest";
import { formatPercent, formatQuantity } from "./format";

describe("formatQuantity", () => {
  it.each([
    ["KG", 1.25, "1,250 kg"],
    ["KG", 1, "1,000 kg"],
    ["L", 0.5, "0,500 l"],
    ["UN", 2, "2 un"],
    ["CX", 12, "12 cx"],
  ])("%s %s reads %s", (unit, quantity, text) => {
    expect(formatQuantity(unit, quantity)).toBe(text);
  });
});

describe("formatPercent", () => {
  it.each([
    [5, "5%"],
    [7.5, "7,5%"],
    [16.15, "16,15%"],
    [5.005005, "5,01%"],
    [100, "100%"],
  ])("%f reads %s", (percent, text) => {
    expect(formatPercent(percent)).toBe(text);
  });
});
