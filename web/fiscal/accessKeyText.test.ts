import { describe, expect, it } from "vitest";

import { spaceAccessKey } from "./accessKeyText";

describe("spaceAccessKey", () => {
  it.each([
    ["12345678", "1234 5678"],
    ["123456789", "1234 5678 9"],
    ["1234", "1234"],
    ["", ""],
    ["12-345678", "12-3456 78"],
    ["ab12345678", "ab1234 5678"],
    ["3525".repeat(11), Array(11).fill("3525").join(" ")],
  ])("%s -> %s", (input, expected) => {
    expect(spaceAccessKey(input)).toBe(expected);
  });
});
