import { describe, expect, it } from "vitest";
import { cashRefundSlipLines } from "./refundSlip";

const ret = {
  saleId: "0199a3b4-c5d6-7000-8000-000000000001",
  at: new Date(2026, 11, 17, 10, 30).getTime(),
  totalCents: 123456,
  reason: "Produto com defeito de fábrica notado pelo cliente em casa",
  items: [
    { lineId: "a", productId: "p", name: "Jogo de panelas antiaderentes com tampa de vidro", unit: "UN", quantity: 1, valueCents: 120000 },
    { lineId: "b", productId: "q", name: "Queijo", unit: "KG", quantity: 0.25, valueCents: 3456 },
  ],
};

describe("cashRefundSlipLines", () => {
  it("fits every line in the paper's columns, wraps a long name with its value on its last line, and bolds only the title and the total", () => {
    for (const columns of [32, 48]) {
      const lines = cashRefundSlipLines(ret, { storeName: "" }, columns);
      expect(lines.every((line) => [...line.text].length <= columns)).toBe(true);
      expect(lines[0].text).toBe("-".repeat(columns));
      expect(lines.filter((line) => line.bold).map((line) => line.text.trim().split(/\s{2,}/))).toEqual([
        ["DEVOLUÇÃO EM DINHEIRO"],
        ["TOTAL DEVOLVIDO R$", "1.234,56"],
      ]);
      const items = lines.slice(lines.findIndex((l) => l.text.startsWith("Venda")) + 3);
      const panelas = items.slice(0, items.findIndex((l) => l.text.endsWith("1.200,00")) + 1).map((l) => l.text);
      expect(panelas.join(" ").replace(/\s+/g, " ")).toBe("1 un Jogo de panelas antiaderentes com tampa de vidro 1.200,00");
      expect(items[panelas.length].text).toMatch(/^0,250 kg Queijo +34,56$/);
    }
  });
});
