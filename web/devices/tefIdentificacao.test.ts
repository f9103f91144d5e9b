import { describe, expect, it } from "vitest";

import { tefIdentificacao } from "./tefIdentificacao";

describe("tefIdentificacao", () => {
  it("is (whole seconds modulo 1,000,000) x 100 plus a random 0-99", () => {
    expect(tefIdentificacao(1_700_000_123_456, () => 0)).toBe(12_300);
    expect(tefIdentificacao(1_700_000_123_456, () => 99)).toBe(12_399);
    expect(tefIdentificacao(1_700_999_999_999, () => 99)).toBe(99_999_999);
    for (let i = 0; i < 100; i++) {
      const n = tefIdentificacao(1_700_000_123_456);
      expect(n).toBeGreaterThanOrEqual(12_300);
      expect(n).toBeLessThanOrEqual(12_399);
    }
    expect(String(tefIdentificacao()).length).toBeLessThanOrEqual(8);
  });
});
