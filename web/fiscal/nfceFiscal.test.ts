import { describe, expect, it } from "vitest";
import type { CardDetails, Payment } from "../records/payment";
import { NfceError } from "./nfceError";
import { cardBrandCode, computeNfceFiscalData, nfceCardGroup, shareSaleDiscount, tPagOf } from "./nfceFiscal";
import { finalised, line, sampleProducts } from "./testing/nfceTestKit";

const cash = (amountCents: number): Payment => ({ method: "dinheiro", amountCents });

function failure(run: () => unknown): string {
  try {
    run();
  } catch (error) {
    if (error instanceof NfceError) return error.message;
    throw error;
  }
  throw new Error("no failure");
}

describe("computeNfceFiscalData", () => {
  it("builds items with the default classification, CEST giving 5405/500, and the consumer from a typed CPF", () => {
    const sale = finalised(
      [
        line({ productId: "prod-pao", name: "Pão francês", unit: "KG", unitPriceCents: 1290, quantity: 0.5, totalCents: 645 }),
        line({ productId: "prod-refri", name: "Refrigerante", unitPriceCents: 800, quantity: 2, cancelled: { reason: "x", by: "", authorizedBy: "a", at: 1 } }),
        line({ productId: "prod-refri", name: "Refrigerante", unitPriceCents: 800, quantity: 1 }),
      ],
      [cash(2000)],
      { customer: { id: null, name: null, document: "529.982.247-25" } },
    );
    const data = computeNfceFiscalData(sale, sampleProducts);
    expect(data.itens).toEqual([
      {
        numero: 1,
        codigo: "123",
        descricao: "Pão francês",
        ncm: "19059090",
        cest: null,
        cfop: "5102",
        unidade: "KG",
        quantidade: 0.5,
        valorUnitarioCents: 1290,
        valorBrutoCents: 645,
        descontoCents: 0,
        csosn: "102",
        pisCofins: { cst: "49", vBC: 0, aliquota: 0, valor: 0 },
      },
      expect.objectContaining({ numero: 2, codigo: sale.lines[2].productId.slice(-12), ncm: "22021000", cest: "0300700", cfop: "5405", csosn: "500" }),
    ]);
    expect(data).toMatchObject({ trocoCents: 555, descontoCents: 0, totalCents: 1445, destinatario: { document: "52998224725" } });
    expect(data.pagamentos).toEqual([{ tPag: "01", valorCents: 2000 }]);
  });

  it.each([
    { document: "12.345.678/0001-95", expected: { document: "12345678000195" } },
    { document: "123456789", expected: null },
    { document: null, expected: null },
  ])("consumer of document $document", ({ document, expected }) => {
    const sale = finalised([line({ productId: "prod-pao", name: "Pão" })], [cash(1000)], { customer: { id: "c", name: "Ana", document } });
    expect(computeNfceFiscalData(sale, sampleProducts).destinatario).toEqual(expected);
  });

  it("shares a 10% sale discount over nets 1000/2000/3001 as 99/199/302", () => {
    const sale = finalised(
      [1000, 2000, 3001].map((cents) => line({ productId: "prod-pao", name: "Pão", unitPriceCents: cents })),
      [cash(5401)],
      { discount: { kind: "pct", value: 10, by: "op-1" } },
    );
    const data = computeNfceFiscalData(sale, sampleProducts);
    expect(data.itens.map((i) => i.descontoCents)).toEqual([99, 199, 302]);
    expect(data).toMatchObject({ descontoCents: 600, totalCents: 5401 });
  });

  it("adds promotion (capped at the line), line discount and the share of the sale discount", () => {
    const sale = finalised(
      [
        line({ productId: "prod-pao", name: "Pão", unitPriceCents: 250, promo: { ruleId: "r", name: "Leve 2", discountCents: 300 } }),
        line({ productId: "prod-pao", name: "Pão", unitPriceCents: 999, quantity: 1, discount: { kind: "pct", value: 10, by: "op" } }),
      ],
      [cash(899)],
    );
    expect(computeNfceFiscalData(sale, sampleProducts).itens.map((i) => i.descontoCents)).toEqual([250, 100]);
  });

  it.each([
    { nets: [1000, 1000, 1000, 1], discount: 300, shares: [100, 100, 99, 1] },
    { nets: [500, 0], discount: 100, shares: [100, 0] },
    { nets: [3, 3, 3, 1], discount: 10, shares: [3, 3, 3, 1] },
    { nets: [1000, 2000, 3001], discount: 600, shares: [99, 199, 302] },
    { nets: [0, 0], discount: 0, shares: [0, 0] },
  ])("never gives an item more discount than its net: $nets with $discount", ({ nets, discount, shares }) => {
    const got = shareSaleDiscount(discount, nets);
    expect(got).toEqual(shares);
    expect(got.reduce((a, b) => a + b, 0)).toBe(discount);
  });

  it("keeps every item's discount within its value when the last item is tiny (10% over 1000, 1000, 1000, 1)", () => {
    const sale = finalised(
      [1000, 1000, 1000, 1].map((cents) => line({ productId: "prod-pao", name: "Pão", unitPriceCents: cents })),
      [cash(2701)],
      { discount: { kind: "pct", value: 10, by: "op-1" } },
    );
    const data = computeNfceFiscalData(sale, sampleProducts);
    expect(data.itens.map((i) => i.descontoCents)).toEqual([100, 100, 99, 1]);
    expect(data.totalCents).toBe(2701);
  });

  it.each([
    {
      name: "all lines cancelled",
      lines: [line({ productId: "prod-pao", name: "Pão", cancelled: { reason: "x", by: "", authorizedBy: "a", at: 1 } })],
      message: "Venda sem itens",
    },
    {
      name: "products without NCM",
      lines: [line({ productId: "sem-ncm", name: "Queijo" }), line({ productId: "prod-pao", name: "Pão" }), line({ productId: "avulso", name: "Presunto" })],
      message: "Corrija o cadastro para emitir a NFC-e: sem NCM: Queijo, Presunto",
    },
  ])("refuses $name", ({ lines, message }) => {
    expect(failure(() => computeNfceFiscalData(finalised(lines, []), sampleProducts))).toBe(message);
  });

  it("refuses a CEST that is not 7 digits beside the products without NCM", () => {
    const products = new Map([
      ["a", { ncm: null, cest: null, internalCode: null }],
      ["b", { ncm: "22021000", cest: "03.007.00", internalCode: null }],
    ]);
    const sale = finalised([line({ productId: "a", name: "Queijo" }), line({ productId: "b", name: "Refri" })], [cash(2000)]);
    expect(failure(() => computeNfceFiscalData(sale, products))).toBe("Corrija o cadastro para emitir a NFC-e: sem NCM: Queijo; CEST inválido: Refri");
  });

  it("refuses an NCM that is not 8 digits and a total that differs from the sale's", () => {
    const products = new Map([["p", { ncm: "1905909", cest: null, internalCode: null }]]);
    expect(failure(() => computeNfceFiscalData(finalised([line({ productId: "p", name: "Bolo" })], [cash(1000)]), products))).toBe(
      "Corrija o cadastro para emitir a NFC-e: sem NCM: Bolo",
    );
    const sale = { ...finalised([line({ productId: "prod-pao", name: "Pão" })], [cash(1000)]), totalCents: 999 };
    expect(failure(() => computeNfceFiscalData(sale, sampleProducts))).toBe("Total da nota (1000) diferente da venda (999)");
  });

  it("writes IMEI for one serial and IMEIs for several", () => {
    const sale = finalised(
      [
        line({ productId: "prod-celular", name: "Celular", serials: ["111111111111111"] }),
        line({ productId: "prod-celular", name: "Celular", quantity: 3, serials: ["1", "2", "3"] }),
      ],
      [cash(4000)],
    );
    expect(computeNfceFiscalData(sale, sampleProducts).itens.map((i) => i.infAdProd)).toEqual(["IMEI: 111111111111111", "IMEIs: 1, 2, 3"]);
  });
});

describe("payment codes and card groups", () => {
  it.each([
    [{ method: "dinheiro" }, "01"],
    [{ method: "credito" }, "03"],
    [{ method: "debito" }, "04"],
    [{ method: "pix" }, "17"],
    [{ method: "fiado" }, "05"],
    [{ method: "crediario" }, "05"],
    [{ method: "vale" }, "05"],
    [{ method: "outra", forma: { id: "f1", nome: "VR", tPag: "10" } }, "10"],
    [{ method: "outra" }, "99"],
    [{ method: "cheque" }, "99"],
  ] as const)("%o pays with tPag %s", (payment, tPag) => {
    expect(tPagOf(payment as unknown as Payment)).toBe(tPag);
  });

  it.each([
    ["Visa", "01"],
    ["MASTERCARD", "02"],
    ["American Express", "03"],
    ["amex", "03"],
    ["Sorocred", "04"],
    ["Diners", "05"],
    ["elo", "06"],
    [" Hipercard ", "07"],
    ["Aura", "08"],
    ["Cabal", "09"],
    ["Outra", "99"],
    ["", "99"],
  ])("brand %s has code %s", (brand, code) => {
    expect(cardBrandCode(brand)).toBe(code);
  });

  const tef = (provider: string, fields: Partial<CardDetails> = {}): CardDetails => ({
    brand: "Mastercard",
    authorization: "AUT123",
    pos: { chargeId: "tef-1", provider },
    ...fields,
  });

  it.each([
    { card: { brand: "Visa" } as CardDetails, group: { tpIntegra: 2 } },
    { card: tef("tef:rede"), group: { tpIntegra: 1, cnpj: "01425787000104", tBand: "02", cAut: "AUT123" } },
    { card: tef("Mercado Pago", { brand: "Elo" }), group: { tpIntegra: 1, cnpj: "10573521000191", tBand: "06", cAut: "AUT123" } },
    { card: tef("TEF:Cielo"), group: { tpIntegra: 1, cnpj: "01027058000191", tBand: "02", cAut: "AUT123" } },
    { card: tef("tefPagBank"), group: { tpIntegra: 1, cnpj: "08561701000101", tBand: "02", cAut: "AUT123" } },
    { card: tef("adquirente-nova"), group: { tpIntegra: 2 } },
    { card: tef("stone", { authorization: undefined }), group: { tpIntegra: 2 } },
    { card: tef("getnet", { authorization: "A".repeat(200) }), group: { tpIntegra: 1, cnpj: "10440482000154", tBand: "02", cAut: "A".repeat(128) } },
  ])("card group of $card.pos.provider / $card.authorization", ({ card, group }) => {
    expect(nfceCardGroup(card)).toEqual(group);
  });

  it("gives card payments their group, and other payments none", () => {
    const sale = finalised(
      [line({ productId: "prod-pao", name: "Pão", unitPriceCents: 3000 })],
      [
        { method: "pix", amountCents: 1000 },
        { method: "credito", amountCents: 1000, card: { brand: "Visa" } },
        { method: "outra", amountCents: 1000, forma: { id: "f", nome: "Outros", tPag: "99" } },
      ],
    );
    expect(computeNfceFiscalData(sale, sampleProducts).pagamentos).toEqual([
      { tPag: "17", valorCents: 1000 },
      { tPag: "03", valorCents: 1000, card: { tpIntegra: 2 } },
      { tPag: "99", valorCents: 1000 },
    ]);
  });
});
