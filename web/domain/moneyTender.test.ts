import { describe, expect, it } from "vitest";
import { cashTenderSuggestions } from "./moneyTender";

describe("cashTenderSuggestions", () => {
  it.each([
    [1234, [1234, 1500, 2000, 5000]],
    [5000, [5000, 10000, 20000]],
    [25000, [25000, 30000]],
    [30000, [30000]],
    [1, [1, 500, 1000, 2000]],
    [4999, [4999, 5000, 10000, 20000]],
    [12345, [12345, 12500, 13000, 15000]],
    [0, []],
    [-100, []],
    [12.5, []],
  ])("%i -> %j", (due, want) => {
    expect(cashTenderSuggestions(due)).toEqual(want);
  });
});
