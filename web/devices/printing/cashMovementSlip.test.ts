import { describe, expect, it } from "vitest";
import { readEscPos } from "./testing/escposReader";
import { cashMovementSlipLines } from "./cashMovementSlip";
import { buildReportJob } from "./printLines";

const at = new Date(2026, 11, 17, 14, 5).getTime();

describe("cashMovementSlipLines", () => {
  it("prints a sangria on 58 mm paper with its amount, reason, the drawer after it and a line to sign", () => {
    const lines = cashMovementSlipLines(
      { type: "sangria", amountCents: 5000, reason: "Pagamento de fornecedor de hortifrúti da semana", expectedAfterCents: 7500, at },
      { width: 58, storeName: "Mercado", terminalName: "Caixa 1", operatorName: "Ana" },
    );
    expect(lines.map((l) => l.text)).toEqual([
      "            Mercado",
      "            SANGRIA",
      "-".repeat(32),
      "Caixa                    Caixa 1",
      "Data           17/12/2026, 14:05",
      "Operador                     Ana",
      "-".repeat(32),
      "Valor                      50,00",
      "Motivo: Pagamento de fornecedor",
      "de hortifrúti da semana",
      "Esperado na gaveta         75,00",
      "-".repeat(32),
      "",
      "",
      " " + "_".repeat(30),
      "           Assinatura",
      "-".repeat(32),
      "     NÃO É DOCUMENTO FISCAL",
    ]);
    expect(lines.filter((l) => l.bold).map((l) => l.text.trim())).toEqual(["SANGRIA", "Valor                      50,00"]);
    expect(readEscPos(buildReportJob(lines)).lines).toEqual(lines.map((l) => l.text));
  });
});
