import { describe, expect, it } from "vitest";
import type { Sale, SaleLine } from "../../domain/sale";
import { makeLine, makeSale } from "../../domain/testing/saleBuilders";
import type { NfceResult } from "../../records/cloudRecords";
import { buildReceipt } from "./receipt";
import { exchangeQrText, isSaleReceiptCode } from "./receiptCode";
import type { Payment, PixDetails } from "../../domain/payments";
import { receiptLines } from "./receiptLayout";
import type { ReceiptHeader, ReceiptOptions } from "./receiptTypes";
import { readEscPos } from "./testing/escposReader";

const sp = (n: number) => " ".repeat(n);
const R48 = "-".repeat(48);
const R32 = "-".repeat(32);
const SALE_ID = "0190f3a2-7b4c-7d5e-8f60-112233445566";
const COMPLETED_AT = new Date(2026, 0, 5, 9, 7).getTime();
const DATE = new Intl.DateTimeFormat("pt-BR", { dateStyle: "short", timeStyle: "short" }).format(COMPLETED_AT);
const KEY = "43260112345678000195650010000001231000001234";

const bread = makeLine({ name: "Pão francês", unit: "KG", quantity: 0.5, unitPriceCents: 1290, totalCents: 645 });

function finalised(lines: SaleLine[], payments: Payment[], fields: Partial<Sale> = {}): Sale {
  const totalCents = lines.filter((l) => !l.cancelled).reduce((sum, l) => sum + l.totalCents, 0);
  return makeSale(lines, {
    id: SALE_ID,
    payments,
    status: "finalizada",
    completedAt: COMPLETED_AT,
    totalCents,
    serviceFeeCents: 0,
    discountCents: 0,
    changeCents: 0,
    ...fields,
  });
}

const breadSale = finalised([bread], [{ method: "dinheiro", amountCents: 1000 }], { changeCents: 355 });
const header: ReceiptHeader = { storeName: "Padaria Pão Quente", document: "12345678000195" };
const options: ReceiptOptions = { width: 80, openDrawer: true, trocaQr: true, nfce: null, footer: null, logo: null };

function nfce(fields: Partial<NfceResult>): NfceResult {
  return {
    status: "autorizada",
    environment: "producao",
    numero: 123,
    serie: 1,
    chave: KEY,
    protocolo: "143260000123456",
    qrCodeUrl: "https://www.sefaz.rs.gov.br/nfce/qrcode?p=" + KEY + "|2|2|1|ABCDEF",
    consultaUrl: "https://www.sefaz.rs.gov.br/nfce/consulta",
    ...fields,
  };
}

function transcript(sale: Sale, opts: Partial<ReceiptOptions> = {}, head: ReceiptHeader = header): string[] {
  return readEscPos(buildReceipt(sale, head, { ...options, ...opts })).transcript;
}

function lines(sale: Sale, opts: Partial<ReceiptOptions> = {}, head: ReceiptHeader = header): string[] {
  return receiptLines(sale, head, { ...options, ...opts }).map((line) => line.text);
}

// Pieces of the 80 mm bread receipt.
const START = ["[init]", "[code page 2]", "[drawer 0 25 250]"];
const STORE = [sp(15) + "Padaria Pão Quente", sp(10) + "CNPJ/CPF 12.345.678/0001-95", R48];
const NON_FISCAL_HEAD = ["[bold on]", sp(16) + "CUPOM NÃO FISCAL", "[bold off]", R48];
const DANFE_HEAD = ["[bold on]", sp(18) + "DANFE NFC-e", "[bold off]", "Documento Auxiliar da Nota Fiscal de Consumidor", sp(19) + "Eletrônica", R48];
const ITEMS_AND_PAYMENT = [
  "001 Pão francês",
  "    0,500 kg x 12,90" + sp(24) + "6,45",
  R48,
  "[bold on]",
  "TOTAL R$" + sp(36) + "6,45",
  "[bold off]",
  "Dinheiro" + sp(35) + "10,00",
  "Troco" + sp(39) + "3,55",
  R48,
  sp(Math.floor((48 - DATE.length) / 2)) + DATE,
  sp(14) + "Venda 0190f3a2-7b4c",
];
const NON_FISCAL_FOOT = ["", "[bold on]", sp(13) + "NÃO É DOCUMENTO FISCAL", "[bold off]"];
const FISCAL_FOOT = [
  R48,
  sp(10) + "NFC-e nº 000000123 Série 001",
  sp(Math.floor((48 - DATE.length) / 2)) + DATE,
  sp(8) + "Consulte pela Chave de Acesso em",
  sp(3) + "https://www.sefaz.rs.gov.br/nfce/consulta",
  sp(2) + "4326 0112 3456 7800 0195 6500 1000 0001 2310",
  sp(19) + "0000 1234",
  sp(10) + "CONSUMIDOR NÃO IDENTIFICADO",
];
const PROTOCOL = [sp(4) + "Protocolo de autorização 143260000123456"];
const NFCE_QR = ["[align center]", `[qr module 5 level M] ${nfce({}).qrCodeUrl}`, "[feed 1]", "[align left]"];
const EXCHANGE_QR = ["[align center]", "Para trocar, apresente este cupom", `[qr module 3 level M] VENDA:${SALE_ID}`, "[feed 1]", "[align left]"];
const END = ["[feed 3]", "[cut partial +3]"];

describe("buildReceipt on 80 mm paper", () => {
  it("prints the non-fiscal bread sale line for line", () => {
    expect(transcript(breadSale)).toEqual([...START, ...STORE, ...NON_FISCAL_HEAD, ...ITEMS_AND_PAYMENT, ...NON_FISCAL_FOOT, ...EXCHANGE_QR, ...END]);
  });

  it("prints an authorised NFC-e with its trailer and QR code", () => {
    expect(transcript(breadSale, { nfce: nfce({}) })).toEqual([
      ...START,
      ...STORE,
      ...DANFE_HEAD,
      ...ITEMS_AND_PAYMENT,
      ...FISCAL_FOOT,
      ...PROTOCOL,
      ...NFCE_QR,
      ...EXCHANGE_QR,
      ...END,
    ]);
  });

  it("marks an NFC-e issued in homologation", () => {
    expect(transcript(breadSale, { nfce: nfce({ environment: "homologacao" }) })).toEqual([
      ...START,
      ...STORE,
      ...DANFE_HEAD,
      sp(13) + "EMITIDA EM HOMOLOGAÇÃO",
      sp(16) + "SEM VALOR FISCAL",
      R48,
      ...ITEMS_AND_PAYMENT,
      ...FISCAL_FOOT,
      ...PROTOCOL,
      ...NFCE_QR,
      ...EXCHANGE_QR,
      ...END,
    ]);
  });

  it("marks a contingency NFC-e, without a protocol line but with its QR code", () => {
    expect(transcript(breadSale, { nfce: nfce({ status: "contingencia", protocolo: null }) })).toEqual([
      ...START,
      ...STORE,
      ...DANFE_HEAD,
      sp(12) + "EMITIDA EM CONTINGÊNCIA",
      sp(12) + "Pendente de autorização",
      R48,
      ...ITEMS_AND_PAYMENT,
      ...FISCAL_FOOT,
      ...NFCE_QR,
      ...EXCHANGE_QR,
      ...END,
    ]);
  });

  it("prints a pending NFC-e as a non-fiscal receipt with the note above the footer and no NFC-e QR code", () => {
    expect(transcript(breadSale, { nfce: nfce({ status: "pendente" }), footer: "Volte sempre!" })).toEqual([
      ...START,
      ...STORE,
      ...NON_FISCAL_HEAD,
      ...ITEMS_AND_PAYMENT,
      "",
      sp(3) + "NFC-e em emissão: o documento fiscal será",
      sp(10) + "enviado assim que possível.",
      "",
      sp(17) + "Volte sempre!",
      ...NON_FISCAL_FOOT,
      ...EXCHANGE_QR,
      ...END,
    ]);
  });

  it.each([["rejeitada"], ["erro"]])("treats an NFC-e with status %s as no NFC-e", (status) => {
    expect(transcript(breadSale, { nfce: nfce({ status }) })).toEqual(transcript(breadSale));
  });

  it("reads the QR payloads back as the NFC-e address and VENDA:<id>", () => {
    const read = readEscPos(buildReceipt(breadSale, header, { ...options, nfce: nfce({}) }));
    expect(read.qrCodes).toEqual([
      { data: nfce({}).qrCodeUrl, model: 2, moduleSize: 5, level: "M" },
      { data: exchangeQrText(SALE_ID), model: 2, moduleSize: 3, level: "M" },
    ]);
    expect(isSaleReceiptCode(read.qrCodes[1].data)).toBe(true);
  });

  it("prints the logo centred before the text, after the drawer pulse", () => {
    const logo = { width: 10, height: 2, pixels: Array.from({ length: 20 }, (_, i) => i % 3 === 0) };
    const read = readEscPos(buildReceipt(breadSale, header, { ...options, logo }));
    expect(read.transcript.slice(0, 6)).toEqual([...START, "[align center]", "[image 16x2]", "[align left]"]);
    expect(read.images[0].pixels.filter((_, i) => i % 16 < 10)).toEqual(logo.pixels);
    expect(read.images[0].pixels.filter((_, i) => i % 16 >= 10).every((p) => !p)).toBe(true);
  });

  it("prints control characters of a product name as question marks, never as commands", () => {
    const sneaky = makeLine({ name: "Bala\u001bp\u0000\u0019\u00fa\u001dV\u0042\u0003\rX", unitPriceCents: 100 });
    const read = readEscPos(buildReceipt(finalised([sneaky], [{ method: "dinheiro", amountCents: 100 }]), header, options));
    expect(read.transcript).toContain("001 Bala?p??ú?VB? X");
    expect(read.transcript.filter((t) => t.startsWith("[cut") || t.startsWith("[drawer"))).toEqual(["[drawer 0 25 250]", "[cut partial +3]"]);
  });

  it("leaves out the drawer pulse and the exchange QR code when not asked", () => {
    const t = transcript(breadSale, { openDrawer: false, trocaQr: false });
    expect(t.slice(0, 3)).toEqual(["[init]", "[code page 2]", STORE[0]]);
    expect(t.slice(-4)).toEqual([...NON_FISCAL_FOOT.slice(2), ...END]);
  });
});

describe("receiptLines", () => {
  it.each([
    ["non-fiscal", null, [/^ +CUPOM NÃO FISCAL$/, /^TOTAL R\$ +4,00$/, /^ +NÃO É DOCUMENTO FISCAL$/]],
    ["fiscal", nfce({}), [/^ +DANFE NFC-e$/, /^TOTAL R\$ +4,00$/]],
  ])("marks the %s receipt's headings and total bold where it makes them, not lines that read alike", (_, fiscal, bold) => {
    const lookalike = makeLine({ name: "TOTAL R$ brinde", unitPriceCents: 400, quantity: 1 });
    const sale = finalised([lookalike], [{ method: "dinheiro", amountCents: 400 }]);
    const out = receiptLines(sale, header, { ...options, nfce: fiscal, footer: "CUPOM NÃO FISCAL" });
    expect(out.filter((line) => line.bold).map((line) => line.text)).toEqual(bold.map((pattern) => expect.stringMatching(pattern)));
    expect(out.every((line) => line.align === "left")).toBe(true);
  });

  it("keeps numbering through a cancelled line and prints nothing more for it", () => {
    const cancelled = makeLine({
      name: "Refrigerante",
      quantity: 2,
      unitPriceCents: 550,
      serials: ["123456789012345"],
      lote: "L1",
      promo: { ruleId: "r", name: "Leve 2", discountCents: 100 },
      cancelled: { reason: "desistiu", by: "op", authorizedBy: "op", at: 1 },
    });
    const sale = finalised([cancelled, bread], [{ method: "dinheiro", amountCents: 645 }]);
    const out = lines(sale);
    const at = out.indexOf("001 Refrigerante");
    expect(out.slice(at, at + 4)).toEqual([
      "001 Refrigerante",
      "    2 un x 5,50" + sp(24) + "CANCELADO",
      "002 Pão francês",
      "    0,500 kg x 12,90" + sp(24) + "6,45",
    ]);
  });

  it("prints serials, batch and validity, an unnamed promotion and a line discount", () => {
    const line = makeLine({
      name: "Celular",
      quantity: 1,
      unitPriceCents: 100000,
      serials: ["123456789012345", "SN12345678"],
      lote: "A7",
      validade: "2027-03-09",
      promo: { ruleId: "r", name: "", discountCents: 5000 },
      discount: { kind: "pct", value: 10 },
    });
    const sale = finalised([line], [{ method: "dinheiro", amountCents: 85500 }], { totalCents: 85500, discountCents: 14500 });
    const out = lines(sale);
    const at = out.indexOf("001 Celular");
    expect(out.slice(at, at + 11)).toEqual([
      "001 Celular",
      "    1 un x 1.000,00" + sp(21) + "1.000,00",
      "    IMEI: 123456789012345",
      "    Série: SN12345678",
      "    Lote A7 · Val. 09/03/2027",
      "    promoção" + sp(30) + "-50,00",
      "    desconto" + sp(30) + "-95,00",
      R48,
      "Descontos" + sp(32) + "-145,00",
      "TOTAL R$" + sp(34) + "855,00",
      "Dinheiro" + sp(34) + "855,00",
    ]);
  });

  it("cuts a long promotion name to leave 12 columns for its amount", () => {
    const line = makeLine({ promo: { ruleId: "r", name: "P".repeat(60), discountCents: 100 }, unitPriceCents: 500 });
    const out = lines(finalised([line], [{ method: "dinheiro", amountCents: 400 }]));
    expect(out).toContain("    " + "P".repeat(32) + sp(7) + "-1,00");
  });

  it("prints a service fee and the amount to pay", () => {
    const sale = finalised([bread], [{ method: "dinheiro", amountCents: 710 }], {
      serviceFee: { pct: 10 },
      serviceFeeCents: 65,
    });
    const out = lines(sale);
    const at = out.findIndex((l) => l.startsWith("TOTAL R$"));
    expect(out.slice(at, at + 3)).toEqual(["TOTAL R$" + sp(36) + "6,45", "Taxa de serviço (10%)" + sp(23) + "0,65", "Total a pagar" + sp(31) + "7,10"]);
    const fractional = lines({ ...sale, serviceFee: { pct: 12.5 } });
    expect(fractional).toContain("Taxa de serviço (12,5%)" + sp(21) + "0,65");
  });

  it("prints a credit card in 3 instalments with interest, NSU and authorisation", () => {
    const card: Payment = {
      method: "credito",
      amountCents: 10000,
      card: { brand: "Visa", installments: 3, parcelCents: 3500, interestCents: 500, nsu: "123456", authorization: "A1B2" },
    };
    const out = lines(finalised([makeLine({ unitPriceCents: 10000 })], [card]));
    const at = out.findIndex((l) => l.startsWith("Crédito"));
    expect(out.slice(at, at + 5)).toEqual([
      "Crédito Visa 3x" + sp(27) + "100,00",
      "  3 x 35,00" + sp(37),
      "  NSU 123456 · Aut. A1B2",
      "  Juros do parcelamento" + sp(21) + "5,00",
      "  Total no cartão" + sp(25) + "105,00",
    ]);
  });

  const pix = (fields: Partial<PixDetails>): PixDetails => ({
    keyId: "gateway",
    key: "psp",
    txid: "t1",
    brCode: "000201",
    status: "confirmado",
    confirmedBy: "op",
    ...fields,
  });
  it.each<[string, Payment, string]>([
    ["a manual PIX to be checked", { method: "pix", amountCents: 500, pix: pix({ status: "pendente_conferencia" }) }, "PIX (a conferir)"],
    ["a gateway PIX", { method: "pix", amountCents: 500, pix: pix({}) }, "PIX"],
    ["a PIX on the card terminal", { method: "pix", amountCents: 500, pix: pix({ pos: { chargeId: "c", provider: "p" } }) }, "PIX (maquininha)"],
    ["a store form", { method: "outra", amountCents: 500, forma: { id: "f", nome: "Ticket", tPag: "10" } }, "Ticket"],
    ["a debit card", { method: "debito", amountCents: 500, card: { brand: "Elo" } }, "Débito Elo"],
  ])("labels %s", (_, payment, label) => {
    expect(lines(finalised([makeLine()], [payment]))).toContain(label + sp(44 - label.length) + "5,00");
  });

  it("prints a crediário schedule and the customer's signature line", () => {
    const crediario: Payment = {
      method: "crediario",
      amountCents: 10000,
      crediario: {
        installments: 2,
        periodicidade: "Mensal",
        intervalo: 1,
        unidade: "mes",
        acrescimoCents: 500,
        totalCents: 10500,
        multaPct: 2,
        jurosDiaPct: 0.033,
        schedule: [
          { n: 1, due: "2026-02-05", amountCents: 5250 },
          { n: 2, due: "2026-03-05", amountCents: 5250 },
        ],
      },
    };
    const sale = finalised([makeLine({ unitPriceCents: 10000 })], [crediario], {
      customer: { id: "c1", name: "Maria da Silva", document: "12345678909" },
    });
    const out = lines(sale);
    const at = out.findIndex((l) => l.startsWith("Crediário"));
    expect(out.slice(at, at + 10)).toEqual([
      "Crediário" + sp(33) + "100,00",
      "  Acréscimo do crediário" + sp(20) + "5,00",
      "  2 parcela(s), Mensal (todo mês):",
      "  1ª 05/02/2026" + sp(28) + "52,50",
      "  2ª 05/03/2026" + sp(28) + "52,50",
      R48,
      "Cliente: Maria da Silva",
      "CPF: 123.456.789-09",
      "",
      "Assinatura: ______________________",
    ]);
  });

  it("prints comanda, seller, a CNPJ customer without signature, loyalty and who sold", () => {
    const sale = finalised([makeLine()], [{ method: "dinheiro", amountCents: 500 }], {
      comanda: 12,
      seller: { id: "s", name: "Joana" },
      customer: { id: null, name: null, document: "12345678000195" },
      fidelidade: { ganhos: 5 },
    });
    const out = lines(sale, {}, { ...header, terminalName: "Caixa 1", operatorName: "Ana" });
    const at = out.indexOf("Comanda / mesa 12") - 1;
    expect(out.slice(at, at + 15)).toEqual([
      R48,
      "Comanda / mesa 12",
      R48,
      "Vendedor: Joana",
      R48,
      "CNPJ: 12.345.678/0001-95",
      R48,
      "FIDELIDADE",
      "Pontos nesta compra" + sp(28) + "5",
      R48,
      sp(Math.floor((48 - DATE.length) / 2)) + DATE,
      sp(17) + "Caixa 1 · Ana",
      sp(14) + "Venda 0190f3a2-7b4c",
      "",
      sp(13) + "NÃO É DOCUMENTO FISCAL",
    ]);
  });

  it("prints a cashback block with plain spaces in its amounts, and none for a sale with only a balance", () => {
    const pay = [{ method: "dinheiro" as const, amountCents: 500 }];
    const cashback = lines(
      finalised([makeLine()], pay, {
        fidelidade: { modo: "cashback", resgate: { pontos: 300, descontoCents: 300 }, ganhos: 25, saldo: 1025 },
      }),
    );
    const at = cashback.indexOf("FIDELIDADE");
    expect(cashback.slice(at - 1, at + 4)).toEqual([
      R48,
      "FIDELIDADE",
      "Cashback usado" + sp(26) + "-R$ 3,00",
      "Cashback nesta compra" + sp(20) + "R$ 0,25",
      "Saldo de cashback" + sp(23) + "R$ 10,25",
    ]);
    const earned = finalised([makeLine()], pay, { fidelidade: { modo: "cashback", ganhos: 25 } });
    const printed = readEscPos(buildReceipt(earned, header, options)).lines;
    expect(printed).toContain("Cashback nesta compra" + sp(20) + "R$ 0,25");
    expect(lines(finalised([makeLine()], pay, { fidelidade: { saldo: 40 } }))).not.toContain("FIDELIDADE");
  });

  it("ends with the TEF receipts, unchanged", () => {
    const comprovante = ["   VIA CLIENTE   ", "x".repeat(60)];
    const sale = finalised(
      [makeLine()],
      [
        { method: "debito", amountCents: 200, card: { brand: "Visa", comprovante } },
        { method: "credito", amountCents: 300, card: { brand: "Elo", comprovante: [] } },
      ],
    );
    expect(lines(sale).slice(-4)).toEqual([sp(13) + "NÃO É DOCUMENTO FISCAL", R48, ...comprovante]);
  });

  it("uses 32 columns on 58 mm paper and wraps the spaced access key over two lines", () => {
    const out = lines(breadSale, { width: 58, nfce: nfce({}) });
    expect(out.filter((l) => l.startsWith("-"))).toEqual(Array(5).fill(R32));
    expect(out).toContain("TOTAL R$" + sp(20) + "6,45");
    const key = out.findIndex((l) => l.includes("4326 0112"));
    expect(out.slice(key, key + 2)).toEqual([sp(1) + "4326 0112 3456 7800 0195 6500", sp(4) + "1000 0001 2310 0000 1234"]);
    // Centred texts are not cut: the printer wraps the protocol line.
    expect(out.filter((l) => Array.from(l).length > 32)).toEqual(["Protocolo de autorização 143260000123456"]);
  });
});

describe("isSaleReceiptCode", () => {
  it.each<[string, boolean]>([
    [`VENDA:${SALE_ID}`, true],
    [`venda${SALE_ID}`, true],
    [`  Venda-${SALE_ID}  `, true],
    [`VENDA ${SALE_ID.toUpperCase()}`, true],
    ["VENDA:0190f3a2-7b4c", false],
    [`VENDA::${SALE_ID}`, false],
    [`VENDAa${SALE_ID}`, false],
    [SALE_ID, false],
    ["VALE-ABC123", false],
  ])("%j is %s", (text, expected) => {
    expect(isSaleReceiptCode(text)).toBe(expected);
  });
});
