import { describe, expect, it } from "vitest";
import { pixNeedsPin, pixReceiptRequirement, receiptFileProblem, type PixRequirement } from "./manualPix";
import type { PaymentSession } from "./paymentSession";

describe("pixReceiptRequirement", () => {
  it.each([
    [{ modo: "acima", acimaCents: 10000 }, 10000, "opcional"],
    [{ modo: "acima", acimaCents: 10000 }, 10001, "obrigatorio"],
    [{ modo: "sempre", acimaCents: 0 }, 1, "obrigatorio"],
    [{ modo: "nunca", acimaCents: 0 }, 1, "nao_pedir"],
  ] as const)("%j with %i is %s", (policy, amount, expected) => {
    expect(pixReceiptRequirement(policy, amount)).toBe(expected);
  });
});

describe("pixNeedsPin", () => {
  const owner: PaymentSession["operator"] = { id: "op1", name: "Ana", role: "dono" };
  const clerk: PaymentSession["operator"] = { id: "op2", name: "Bia", role: "estoquista" };
  it.each([
    ["obrigatorio", "todos", owner, true],
    ["opcional", "autorizado", clerk, true],
    ["nao_pedir", "autorizado", clerk, true],
    ["nao_pedir", "autorizado", owner, false],
    ["nao_pedir", "todos", clerk, false],
    ["nao_pedir", "autorizado", null, true],
  ] as const)("%s under %s for %j: %s", (requirement: PixRequirement, pixPolicy, operator, expected) => {
    expect(pixNeedsPin({ pixPolicy, operator }, requirement)).toBe(expected);
  });
});

describe("receiptFileProblem", () => {
  it.each([
    [5_000_000, "image/png", null],
    [5_000_001, "image/jpeg", "Arquivo de até 5 MB"],
    [10, "application/pdf", null],
    [10, "image/gif", "Envie uma imagem (PNG, JPG, WebP) ou PDF"],
  ])("%i bytes of %s: %s", (size, type, expected) => {
    expect(receiptFileProblem({ size, type })).toBe(expected);
  });
});
