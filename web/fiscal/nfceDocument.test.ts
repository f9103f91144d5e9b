// The contingency document end to end: written, signed and completed, then
// checked by the official schema (xmllint) and an independent verifier (xmlsec1).
import { createHash } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { buildContingencyNfce, type ContingencyKit } from "./nfceContingency";
import { NfceError } from "./nfceError";
import { nfceQrCodeUrl } from "./nfceQrCode";
import { signEnveloped } from "./nfceSignature";
import { unitPriceText } from "./nfceXml";
import {
  finalised,
  line,
  makeTestSigner,
  sampleProducts,
  sampleSale,
  schemaProblems,
  signatureVerifies,
  testKit,
  type TestSigner,
} from "./testing/nfceTestKit";
import type { Sale } from "../records/sale";

let signer: TestSigner;
// Making an RSA key may take a few seconds on a busy machine.
beforeAll(async () => {
  signer = await makeTestSigner();
}, 60_000);
afterAll(() => signer?.dispose());

const NOW = Date.UTC(2025, 11, 15, 15, 0);

function issue(sale: Sale, kit: Partial<ContingencyKit> = {}, numero = 57, now = NOW) {
  return buildContingencyNfce(testKit(signer, kit), { sale, products: sampleProducts, numero, now });
}

function tag(xml: string, name: string): string[] {
  return [...xml.matchAll(new RegExp(`<${name}(?: [^>]*)?>(.*?)</${name}>`, "g"))].map((m) => m[1]);
}

describe("contingency NFC-e document", () => {
  it("validates against the NF-e 4.00 schema and its signature verifies; a tampered copy does not", async () => {
    const nfce = await issue(sampleSale());
    expect(await schemaProblems(signer, nfce.xml)).toBeNull();
    expect(await signatureVerifies(signer, nfce.xml)).toBe(true);

    const tampered = nfce.xml.replace("<vNF>22.45</vNF>", "<vNF>2.45</vNF>");
    expect(tampered).not.toBe(nfce.xml);
    expect(await signatureVerifies(signer, tampered)).toBe(false);
  });

  it("carries the contingency emission, the key's parts and the issuer", async () => {
    const nfce = await issue(sampleSale());
    expect(nfce.chave[34]).toBe("9");
    expect(nfce.xml).toContain(`<infNFe Id="NFe${nfce.chave}" versao="4.00">`);
    expect(tag(nfce.xml, "tpEmis")).toEqual(["9"]);
    expect(tag(nfce.xml, "cNF")).toEqual([nfce.chave.slice(35, 43)]);
    expect(tag(nfce.xml, "dhEmi")).toEqual(["2025-12-15T12:00:00-03:00"]);
    expect(tag(nfce.xml, "dhCont")).toEqual(["2025-12-15T12:00:00-03:00"]);
    expect(tag(nfce.xml, "xJust")).toEqual(["Sem conexao com a internet no momento da venda"]);
    expect(tag(nfce.xml, "infCpl")).toEqual(["Emitida em contingencia: Sem conexao com a internet no momento da venda"]);
    expect(tag(nfce.xml, "xNome")).toEqual(["Padaria Pão &amp; Cia Ltda"]);
    expect(tag(nfce.xml, "fone")).toEqual(["1133334444"]);
    expect(tag(nfce.xml, "CEP")).toEqual(["01001000"]);
    expect(tag(nfce.xml, "tpAmb")).toEqual(["1"]);
    expect(tag(nfce.xml, "CPF")).toEqual(["52998224725"]);
    expect(tag(nfce.xml, "vTroco")).toEqual(["7.55"]);
    expect(nfce).toMatchObject({ numero: 57, serie: 1, issuedAt: NOW, environment: "producao", consultaUrl: "https://www.nfce.fazenda.sp.gov.br/consulta" });
  });

  it("after signing, infNFe and SignedInfo carry no namespace declaration; the digest is of infNFe with its own", async () => {
    const nfce = await issue(sampleSale());
    const infNFe = /<infNFe .*?<\/infNFe>/.exec(nfce.xml)![0];
    expect(infNFe.startsWith("<infNFe Id=")).toBe(true);
    expect(nfce.xml).toContain("<SignedInfo><CanonicalizationMethod");
    const declared = infNFe.replace("<infNFe ", '<infNFe xmlns="http://www.portalfiscal.inf.br/nfe" ');
    expect(nfce.digestValue).toBe(createHash("sha1").update(declared, "utf8").digest("base64"));
    expect(tag(nfce.xml, "DigestValue")).toEqual([nfce.digestValue]);
    expect(nfce.xml.indexOf("<infNFeSupl>")).toBeLessThan(nfce.xml.indexOf("<Signature "));
  });

  it("in homologation: tpAmb 2, the first item and the consumer get the homologation texts, the QR code tpAmb 2", async () => {
    const nfce = await issue(sampleSale(), {
      environment: "homologacao",
      uf: "AM",
      endereco: { ...testKit(signer).endereco, cMun: "1302603", xMun: "Manaus" },
    });
    expect(await schemaProblems(signer, nfce.xml)).toBeNull();
    expect(tag(nfce.xml, "tpAmb")).toEqual(["2"]);
    expect(tag(nfce.xml, "xProd")).toEqual(["NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL", "Refrigerante 2L"]);
    expect(tag(nfce.xml, "xNome")[1]).toBe("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
    expect(nfce.qrCodeUrl).toMatch(/^https:\/\/sistemas\.sefaz\.am\.gov\.br\/nfceweb-hom\/consultarNFCe\.jsp\?p=13\d{42}\|2\|2\|/);
    expect(nfce.environment).toBe("homologacao");
  });

  it("writes the payments' card groups, xPag for 99, no vTroco without change, and & escaped in xProd", async () => {
    const sale = finalised(
      [line({ productId: "prod-pao", name: "Pão & Cia", unitPriceCents: 4000 })],
      [
        { method: "pix", amountCents: 1000, pix: { keyId: "k", key: "k", txid: "t", brCode: "b", status: "confirmado", confirmedBy: "op" } },
        { method: "dinheiro", amountCents: 1000 },
        { method: "outra", amountCents: 1000, forma: { id: "f", nome: "Outros", tPag: "99" } },
        { method: "debito", amountCents: 1000, card: { brand: "Elo", authorization: "XYZ", pos: { chargeId: "c", provider: "tef:stone" } } },
      ],
    );
    const nfce = await issue(sale);
    expect(await schemaProblems(signer, nfce.xml)).toBeNull();
    expect(tag(nfce.xml, "detPag")).toEqual([
      "<tPag>17</tPag><vPag>10.00</vPag><card><tpIntegra>2</tpIntegra></card>",
      "<tPag>01</tPag><vPag>10.00</vPag>",
      "<tPag>99</tPag><xPag>Outros</xPag><vPag>10.00</vPag>",
      "<tPag>04</tPag><vPag>10.00</vPag><card><tpIntegra>1</tpIntegra><CNPJ>16501555000157</CNPJ><tBand>06</tBand><cAut>XYZ</cAut></card>",
    ]);
    expect(nfce.xml).not.toContain("<vTroco>");
    expect(tag(nfce.xml, "xProd")).toEqual(["Pão &amp; Cia"]);
  });

  it("validates with every optional group: item discounts, CEST, serials, a CNPJ consumer, an integrated card", async () => {
    const sale = finalised(
      [
        line({
          productId: "prod-celular",
          name: "Celular",
          unitPriceCents: 100000,
          quantity: 2,
          serials: ["356938035643809", "356938035643817"],
          discount: { kind: "valor", value: 5000, by: "op" },
        }),
        line({ productId: "prod-refri", name: "Refrigerante", unitPriceCents: 800, promo: { ruleId: "r", name: "Promo", discountCents: 100 } }),
      ],
      [{ method: "credito", amountCents: 194700, card: { brand: "Visa", authorization: "987654", pos: { chargeId: "c", provider: "cielo" } } }],
      { customer: { id: "c1", name: "Empresa", document: "11.222.333/0001-81" }, discount: { kind: "valor", value: 1000, by: "op" } },
    );
    const nfce = await issue(sale, { environment: "homologacao" });
    expect(await schemaProblems(signer, nfce.xml)).toBeNull();
    expect(await signatureVerifies(signer, nfce.xml)).toBe(true);
    expect(tag(nfce.xml, "vDesc")).toEqual(["59.96", "1.04", "61.00"]);
    expect(tag(nfce.xml, "CNPJ")).toEqual(["12345678000195", "11222333000181", "01027058000191"]);
    expect(tag(nfce.xml, "infAdProd")).toEqual(["IMEIs: 356938035643809, 356938035643817"]);
    expect(tag(nfce.xml, "CSOSN")).toEqual(["102", "500"]);
  });

  it("a scale label's value over a quantity rounded to grams gets a unit price that multiplies back to the value", async () => {
    // A price label of 10,05 for a product at 33,33/kg: 0,302 kg, and 0,302 x 33,33 = 10,07.
    const text = unitPriceText({ quantidade: 0.302, valorUnitarioCents: 3333, valorBrutoCents: 1005 });
    expect(text).toBe("33.2781456954");
    expect(Math.abs(0.302 * Number(text) - 10.05)).toBeLessThan(0.000001);
    expect(unitPriceText({ quantidade: 0.5, valorUnitarioCents: 1290, valorBrutoCents: 645 })).toBe("12.90");
    expect(unitPriceText({ quantidade: 0.301, valorUnitarioCents: 10000, valorBrutoCents: 3000 })).toBe("99.6677740864");
    expect(unitPriceText({ quantidade: 0.25, valorUnitarioCents: 1000, valorBrutoCents: 300 })).toBe("12.00");

    const sale = finalised(
      [line({ productId: "prod-pao", name: "Queijo", unit: "KG", unitPriceCents: 3333, quantity: 0.302, totalCents: 1005, fromScaleLabel: true })],
      [{ method: "dinheiro", amountCents: 1005 }],
    );
    const nfce = await issue(sale);
    expect(await schemaProblems(signer, nfce.xml)).toBeNull();
    expect(tag(nfce.xml, "vUnCom")).toEqual(["33.2781456954"]);
    expect(tag(nfce.xml, "vUnTrib")).toEqual(["33.2781456954"]);
    expect(tag(nfce.xml, "qCom")).toEqual(["0.3020"]);
    expect(tag(nfce.xml, "vProd")).toEqual(["10.05", "10.05"]);
  });

  it("an issue at 01:30 UTC on the first of a month is dated the previous day in key, dhEmi and QR code", async () => {
    const nfce = await issue(sampleSale(), {}, 1, Date.UTC(2026, 0, 1, 1, 30));
    expect(nfce.chave.slice(2, 6)).toBe("2512");
    expect(tag(nfce.xml, "dhEmi")).toEqual(["2025-12-31T22:30:00-03:00"]);
    expect(nfce.qrCodeUrl.split("?p=")[1].split("|")[3]).toBe("31");
  });

  it("refuses a state without addresses", async () => {
    await expect(issue(sampleSale(), { uf: "RJ" })).rejects.toThrow(new NfceError("Contingência ainda não disponível para RJ"));
  });
});

describe("nfceQrCodeUrl", () => {
  it("joins key, version 2, tpAmb, day, total, the digest in hexadecimal and the CSC id without zeros, then the CSC hash", async () => {
    const chave = "35251212345678000195650010000000579000043218";
    const url = await nfceQrCodeUrl({
      baseUrl: "https://qr.test/q",
      chave,
      tpAmb: 2,
      dia: 5,
      totalCents: 2245,
      digestValue: "AB+/=",
      cscId: "000001",
      cscToken: "SEGREDO",
    });
    const p = `${chave}|2|2|05|22.45|41422b2f3d|1`;
    const hash = createHash("sha1")
      .update(p + "SEGREDO")
      .digest("hex")
      .toUpperCase();
    expect(url).toBe(`https://qr.test/q?p=${p}|${hash}`);
    expect(url).not.toContain("SEGREDO");
  });
});

describe("signEnveloped", () => {
  it("refuses an element without a namespace declaration followed by an Id", async () => {
    for (const element of ['<infNFe Id="NFe1"></infNFe>', '<infNFe versao="4.00" xmlns="x" Id="NFe1"></infNFe>']) {
      await expect(signEnveloped(element, signer.privateKeyPkcs8, signer.certificateDer)).rejects.toThrow(
        new NfceError("elemento sem xmlns e Id para assinar"),
      );
    }
  });

  it("a key that cannot be read fails with the platform's error", async () => {
    await expect(signEnveloped('<a xmlns="x" Id="b"></a>', "bm90IGEga2V5", signer.certificateDer)).rejects.toThrow();
  });
});
