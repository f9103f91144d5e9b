import { describe, expect, it } from "vitest";
import { buildPrinterTestPage, drawerPulseJob } from "./fixedJobs";
import { readEscPos } from "./testing/escposReader";

describe("fixed jobs", () => {
  it("drawer pulse is initialisation and the pulse, nothing printed", () => {
    expect(Array.from(drawerPulseJob())).toEqual([27, 64, 27, 116, 2, 27, 112, 0, 25, 250]);
  });

  it.each([
    [80, "Papel 80 mm · 48 colunas", "123456789012345678901234567890123456789012345678"],
    [58, "Papel 58 mm · 32 colunas", "12345678901234567890123456789012"],
  ])("test page for %d mm", (largura, paper, digits) => {
    expect(readEscPos(buildPrinterTestPage(largura)).transcript).toEqual([
      "[init]",
      "[code page 2]",
      "[align center]",
      "[bold on]",
      "VARU - TESTE DE IMPRESSORA",
      "[bold off]",
      paper,
      "[align left]",
      digits,
      "Acentos: ação, pão, café, órgão, Ü ç Ç",
      "[double on]",
      "R$ 123,45",
      "[double off]",
      "[feed 3]",
      "[cut partial +3]",
    ]);
  });
});
