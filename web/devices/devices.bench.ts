// Costs of the device drivers' pure work: a full label job and the wedge detector's
// key handling with a full buffer.
import { bench, describe } from "vitest";
import { buildLabelJob, type LabelData, type LabelPrinterSettings } from "./labels";
import { WedgeDetector } from "./wedge";

const labels: LabelData[] = Array.from({ length: 2000 }, (_, i) => ({
  nome: `Produto de teste número ${i} com nome comprido de prateleira`,
  precoCents: 199 + i,
  unidade: i % 2 ? "KG" : "UN",
  barras: i % 3 ? "7891000100103" : `INTERNO-${i}`,
  porMedida: { cents: 518, per: "kg" },
  conteudo: "5 kg",
}));
const items = labels.map((etiqueta) => ({ etiqueta, quantidade: 1 }));
const settings = (linguagem: "zpl" | "epl"): LabelPrinterSettings => ({ tipo: "rede", linguagem, tamanho: "60x40", colunas: 2 });

describe("labels: a job of 2000 different labels, two columns", () => {
  bench("ZPL", () => void buildLabelJob(items, settings("zpl"), "14/12/26"));
  bench("EPL", () => void buildLabelJob(items, settings("epl"), "14/12/26"));
});

describe("wedge: a 13-digit scan into a full buffer", () => {
  const detector = new WedgeDetector();
  for (let i = 0; i < 513; i++) detector.feed("7", i * 200);
  let t = 1_000_000;
  bench("13 keys and Enter", () => {
    for (let i = 0; i < 500; i++) detector.feed("1", (t += 200));
    for (const c of "7891000100103") detector.feed(c, (t += 10));
    if (!detector.feed("Enter", (t += 10))) throw new Error("no code");
  });
});
