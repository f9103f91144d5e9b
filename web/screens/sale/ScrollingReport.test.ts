import { describe, expect, it } from "vitest";
import { reportScroll } from "./ScrollingReport";

describe("reportScroll", () => {
  // A line of 20 px, a page of 300 px, the box at 100 of 900.
  it.each([
    ["ArrowDown", false, 120],
    ["ArrowUp", false, 80],
    ["PageDown", false, 400],
    ["PageUp", false, -200],
    [" ", false, 400],
    [" ", true, -200],
    ["Home", false, 0],
    ["End", false, 900],
    ["Enter", false, null],
    ["a", false, null],
  ])("%j (shift %s) goes to %s", (key, shift, expected) => {
    expect(reportScroll(key, shift, 20, 300, 100, 900)).toBe(expected);
  });
});
