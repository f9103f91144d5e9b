import { describe, expect, it } from "vitest";
import { parseDiscountInput, parseQuantityInput, parseQuantityPrefix } from "./parse";

describe("parseDiscountInput", () => {
  it.each([
    ["10%", { kind: "pct", value: 10 }],
    ["7,5%", { kind: "pct", value: 7.5 }],
    ["7.25 %", { kind: "pct", value: 7.25 }],
    ["150%", { kind: "pct", value: 150 }],
    ["0%", { kind: "pct", value: 0 }],
    ["2,50", { kind: "valor", value: 250 }],
    ["2,5", { kind: "valor", value: 250 }],
    ["2 , 5", { kind: "valor", value: 250 }],
    ["2", { kind: "valor", value: 200 }],
    ["0,29", { kind: "valor", value: 29 }],
    ["  1234.05 ", { kind: "valor", value: 123405 }],
    ["0", { kind: "valor", value: 0 }],
    ["1,234%", null],
    ["1000%", null],
    ["2,505", null],
    ["-5", null],
    ["abc", null],
    ["", null],
    ["%", null],
    [",5", null],
    ["1.234,56", null],
  ])("%j gives %j", (text, expected) => {
    expect(parseDiscountInput(text)).toEqual(expected);
  });
});

describe("parseQuantityPrefix", () => {
  it.each([
    ["3*7891234567895", { quantity: 3, code: "7891234567895" }],
    [" 2,5 * 789 ", { quantity: 2.5, code: "789" }],
    ["1.125*abc", { quantity: 1.125, code: "abc" }],
    ["3*", { quantity: 3, code: "" }],
    ["0*789", null],
    ["1,2345*789", null],
    ["3*78 9", null],
    ["*789", null],
    ["789", null],
    ["-1*789", null],
  ])("%j gives %j", (text, expected) => {
    expect(parseQuantityPrefix(text)).toEqual(expected);
  });
});

describe("parseQuantityInput", () => {
  it.each([
    ["2", 2],
    [" 1,5 ", 1.5],
    ["0.125", 0.125],
    ["0", null],
    ["0,000", null],
    ["1,2345", null],
    ["1,2,3", null],
    ["abc", null],
    ["", null],
    ["-2", null],
  ])("%j gives %j", (text, expected) => {
    expect(parseQuantityInput(text)).toBe(expected);
  });
});
