import { describe, expect, it } from "vitest";
import { accessKeyDigit, buildAccessKey } from "./nfceAccessKey";
import { NfceError } from "./nfceError";

describe("access key", () => {
  const base = { uf: "SP", cnpj: "12345678000195", serie: 1, numero: 57, tpEmis: 9, cNF: 4321 };

  it("lays out state, YYMM at -03:00, CNPJ, model 65, series, number, tpEmis, cNF and the check digit", () => {
    const key = buildAccessKey({ ...base, issuedAt: Date.UTC(2025, 11, 15, 15, 0) });
    expect(key).toHaveLength(44);
    expect(key.slice(0, 2)).toBe("35");
    expect(key.slice(2, 6)).toBe("2512");
    expect(key.slice(6, 20)).toBe("12345678000195");
    expect(key.slice(20, 22)).toBe("65");
    expect(key.slice(22, 25)).toBe("001");
    expect(key.slice(25, 34)).toBe("000000057");
    expect(key[34]).toBe("9");
    expect(key.slice(35, 43)).toBe("00004321");
    expect(Number(key[43])).toBe(accessKeyDigit(key.slice(0, 43)));
  });

  it("an issue at 01:30 UTC on the first of a month belongs to the previous month", () => {
    const key = buildAccessKey({ ...base, uf: "AM", issuedAt: Date.UTC(2026, 0, 1, 1, 30) });
    expect(key.slice(0, 6)).toBe("132512");
  });

  it.each([
    { key43: "0".repeat(43), digit: 0 }, // sum 0, remainder 0
    { key43: "0".repeat(42) + "6", digit: 0 }, // 6 x 2 = 12, remainder 1
    { key43: "0".repeat(41) + "14", digit: 0 }, // 1 x 3 + 4 x 2 = 11, remainder 0
    { key43: "0".repeat(42) + "5", digit: 1 }, // 10, remainder 10
    { key43: "0".repeat(41) + "13", digit: 2 }, // 3 + 6 = 9
  ])("check digit of $key43 is $digit", ({ key43, digit }) => {
    expect(accessKeyDigit(key43)).toBe(digit);
  });

  it("weights cycle 2..9 from the right and letters of an alphanumeric CNPJ count from 17", () => {
    // "1" followed by eight zeros sits at weight 2 again (nine places from the right).
    expect(accessKeyDigit("1" + "0".repeat(8))).toBe(11 - 2);
    // "A" counts 17: 17 x 2 = 34, r 1 -> 0.
    expect(accessKeyDigit("A")).toBe(0);
  });

  it("refuses an unknown state and a key of the wrong length", () => {
    expect(() => buildAccessKey({ ...base, uf: "XX", issuedAt: 0 })).toThrow(new NfceError("UF inválida: XX"));
    expect(() => buildAccessKey({ ...base, numero: 1_000_000_000, issuedAt: 0 })).toThrow(new NfceError("chave de acesso com tamanho errado"));
  });
});
