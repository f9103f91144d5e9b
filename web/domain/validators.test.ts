import { describe, expect, it } from "vitest";
import * as ref from "@brazilian-utils/brazilian-utils";
import { isValid as refIsValidGtin } from "gtin";
import { mulberry32 } from "../testing/seededRandom";
import {
  barcodeError,
  checkDocument,
  checkEmail,
  checkPhone,
  dddCodes,
  documentKind,
  formatCep,
  formatCest,
  formatCnpj,
  formatCpf,
  formatDocument,
  formatField,
  formatNcm,
  formatPhone,
  gtinCheckDigit,
  isValidCep,
  isValidCest,
  isValidCnpj,
  isValidCpf,
  isValidEmail,
  isValidGtin,
  isValidImei,
  isValidNcm,
  isValidPhone,
  normalizeEmail,
  normalizePhone,
  parseMoney,
  pricePerMeasure,
  serialError,
  validateCustomerForm,
  validateField,
  validateProduct,
  type MaskKind,
  type ProductFields,
} from "./validators";
import { documentChars, normalizeSerial } from "../records/storedForms";

// Deterministic pseudo-random numbers for the property tests.
const rand = mulberry32(20251217);
const pick = (alphabet: string, n: number) => Array.from({ length: n }, () => alphabet[Math.floor(rand() * alphabet.length)]).join("");
const DIGITS = "0123456789";
const ALNUM = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
/** A valid value with one character changed: mostly invalid, sometimes still valid. */
function mutate(s: string, alphabet: string): string {
  const i = Math.floor(rand() * s.length);
  return s.slice(0, i) + pick(alphabet, 1) + s.slice(i + 1);
}
const allSame = (s: string) => /^(.)\1*$/.test(s);

describe("GTIN", () => {
  it.each([
    ["789123456789", 5],
    ["1234567", 0],
    ["0001234567890", 5],
    ["", 0],
  ])("gtinCheckDigit(%s) = %i", (d, want) => {
    expect(gtinCheckDigit(d)).toBe(want);
  });

  it("accepts a right check digit and refuses any other", () => {
    expect(isValidGtin("7891234567895")).toBe(true);
    for (const last of "012346789") expect(isValidGtin("789123456789" + last)).toBe(false);
    expect(isValidGtin("78912345678")).toBe(false);
    expect(isValidGtin("789123456789A")).toBe(false);
    expect(isValidGtin("96385074")).toBe(true);
  });

  it("agrees with the gtin package on random codes of every length", () => {
    for (const len of [8, 12, 13, 14]) {
      for (let i = 0; i < 500; i++) {
        const body = pick(DIGITS, len - 1);
        const good = body + gtinCheckDigit(body);
        for (const code of [good, mutate(good, DIGITS), pick(DIGITS, len)]) {
          expect(isValidGtin(code), code).toBe(refIsValidGtin(code));
        }
      }
    }
  });

  it.each([
    ["ABC-123", null],
    ["PROD 1", "código de barras com caracteres inválidos"],
    ["PÃO", "código de barras com caracteres inválidos"],
    ["", "código de barras com caracteres inválidos"],
    ["A".repeat(31), "código de barras com caracteres inválidos"],
    ["7891234567896", "dígito verificador do código de barras não confere"],
    ["7891234567895", null],
    ["12345", null],
  ])("barcodeError(%j) = %j", (code, want) => {
    expect(barcodeError(code)).toBe(want);
  });
});

describe("validateProduct", () => {
  const ok: ProductFields = { name: "Café 500 g", priceCents: 1299, unit: "UN" };

  it("answers no messages for a valid product", () => {
    expect(validateProduct(ok)).toEqual({});
    expect(
      validateProduct({
        ...ok,
        costCents: 0,
        internalCode: "ABC123",
        barcodes: ["7891234567895", { code: "X-1", quantity: 12 }],
        ncm: "",
        cest: "1704900",
        netContent: 500,
        netContentUnit: "g",
        serialControl: true,
      }),
    ).toEqual({});
  });

  it.each<[Partial<ProductFields>, string, string]>([
    [{ name: "   " }, "name", "nome obrigatório"],
    [{ name: "x".repeat(121) }, "name", "nome com mais de 120 caracteres"],
    [{ priceCents: 12.5 }, "priceCents", "preço inválido"],
    [{ priceCents: -1 }, "priceCents", "preço inválido"],
    [{ costCents: -1 }, "costCents", "custo inválido"],
    [{ unit: "KGS" }, "unit", "unidade inválida"],
    [{ internalCode: "ABC-1" }, "internalCode", "código interno: até 14 letras ou números"],
    [{ internalCode: "A".repeat(15) }, "internalCode", "código interno: até 14 letras ou números"],
    [{ barcodes: ["7891234567896"] }, "barcodes", "7891234567896: dígito verificador do código de barras não confere"],
    [{ barcodes: [{ code: "ABC", quantity: 0 }] }, "barcodes", "ABC: quantidade da embalagem deve ser de 1 a 9999"],
    [{ barcodes: [{ code: "ABC", quantity: 10000 }] }, "barcodes", "ABC: quantidade da embalagem deve ser de 1 a 9999"],
    [{ barcodes: ["ABC", { code: "ABC", quantity: 6 }] }, "barcodes", "ABC: repetido"],
    // a later problem replaces an earlier one of the same field
    [{ barcodes: ["A B", "ABC", "ABC"] }, "barcodes", "ABC: repetido"],
    [{ ncm: "1905.90.90" }, "ncm", "NCM deve ter 8 dígitos"],
    [{ cest: "123456" }, "cest", "CEST deve ter 7 dígitos"],
    [{ netContent: 500 }, "netContent", "informe a quantidade e a unidade do conteúdo"],
    [{ netContentUnit: "g" }, "netContent", "informe a quantidade e a unidade do conteúdo"],
    [{ netContent: 500, netContentUnit: "lb" }, "netContent", "unidade do conteúdo inválida"],
    [{ netContent: 0, netContentUnit: "g" }, "netContent", "conteúdo inválido"],
    [{ netContent: 100001, netContentUnit: "g" }, "netContent", "conteúdo inválido"],
    [{ serialControl: true, unit: "KG" }, "serialControl", "IMEI / nº de série só para produto por unidade"],
  ])("%j gives %s: %s", (change, field, message) => {
    expect(validateProduct({ ...ok, ...change })).toEqual({ [field]: message });
  });
});

describe("pricePerMeasure", () => {
  it.each([
    [{ unit: "KG", priceCents: 2990, netContent: 1, netContentUnit: "kg" }, null],
    [
      { unit: "G", priceCents: 5 },
      { cents: 5000, per: "kg" },
    ],
    [
      { unit: "ML", priceCents: 3 },
      { cents: 3000, per: "l" },
    ],
    [
      { unit: "UN", priceCents: 1299, netContent: 500, netContentUnit: "g" },
      { cents: 2598, per: "kg" },
    ],
    [
      { unit: "UN", priceCents: 999, netContent: 0.5, netContentUnit: "kg" },
      { cents: 1998, per: "kg" },
    ],
    [
      { unit: "UN", priceCents: 1, netContent: 2000, netContentUnit: "ml" },
      { cents: 1, per: "l" },
    ], // 0.5 -> 1
    [
      { unit: "UN", priceCents: 1000, netContent: 3, netContentUnit: "un" },
      { cents: 333, per: "un" },
    ],
    [{ unit: "UN", priceCents: 1000, netContent: 0, netContentUnit: "g" }, null],
    [{ unit: "UN", priceCents: 1000, netContent: 10, netContentUnit: "lb" }, null],
    [{ unit: "CX", priceCents: 1000 }, null],
  ])("%j -> %j", (p, want) => {
    expect(pricePerMeasure(p)).toEqual(want);
  });
});

describe("parseMoney (re-exported)", () => {
  it.each([
    ["1.234,56", 123456],
    ["12.5", 1250],
    ["1.234", null],
    ["0,1", 10],
    [" 7,50 ", 750],
    ["-5", null],
    ["", null],
    ["0,29", 29],
  ])("%j -> %j", (t, want) => expect(parseMoney(t)).toBe(want));
});

describe("IMEI and serials", () => {
  it.each([
    ["490154203237518", true],
    ["490154203237517", false],
    ["49015420323751", false],
    ["49015420323751A", false],
  ])("isValidImei(%s) = %s", (t, want) => expect(isValidImei(t)).toBe(want));

  it.each([
    ["490154203237518", null],
    ["4901 5420 3237 518", null],
    ["490154203237517", "IMEI 490154203237517 inválido (15 dígitos, confira o verificador)"],
    ["49015420323751", "IMEI 49015420323751 inválido (15 dígitos, confira o verificador)"],
    ["4901542032375180", "IMEI 4901542032375180 inválido (15 dígitos, confira o verificador)"],
    ["abc-1234", null],
    ["AB", "Nº de série AB inválido"],
    ["ABC_123", "Nº de série ABC_123 inválido"],
  ])("serialError(%j) = %j", (t, want) => expect(serialError(t)).toBe(want));

  it("normalizeSerial drops white space and upper-cases", () => {
    expect(normalizeSerial(" ab c\t1 ")).toBe("ABC1");
  });
});

describe("CPF", () => {
  it.each([
    ["123.456.789-09", true],
    ["12345678909", true],
    ["123 456 789 09", true],
    ["123.456.789/09", true],
    ["12345678900", false],
    ["11111111111", false], // check digits work out, but all equal
    ["123.456.78A-09", false],
    ["123,456,789-09", false],
    ["1234567890", false],
  ])("isValidCpf(%j) = %s", (t, want) => expect(isValidCpf(t)).toBe(want));

  it("agrees with an independent validator", () => {
    for (let i = 0; i < 2000; i++) {
      const good = ref.generateCpf();
      for (const cpf of [good, mutate(good, DIGITS), pick(DIGITS, 11)]) {
        if (allSame(cpf)) continue;
        expect(isValidCpf(cpf), cpf).toBe(ref.isValidCpf(cpf));
        expect(isValidCpf(ref.formatCpf(cpf)), cpf).toBe(ref.isValidCpf(cpf));
      }
    }
  });
});

describe("CNPJ", () => {
  it.each([
    ["11.222.333/0001-81", true],
    ["11222333000181", true],
    ["11222333000182", false],
    ["12.ABC.345/01DE-35", true],
    ["12.abc.345/01de-35", true], // lower case counts by its upper-case code
    ["12ABC34501DE36", false],
    ["AAAAAAAAAAAAAA", false],
    ["00000000000000", false],
    ["1122233300018A", false], // check digits must be digits
  ])("isValidCnpj(%j) = %s", (t, want) => expect(isValidCnpj(t)).toBe(want));

  it("agrees with an independent validator, numeric and alphanumeric", () => {
    for (let i = 0; i < 2000; i++) {
      const numeric = ref.generateCnpj(1);
      const alpha = ref.generateCnpj(2);
      const cases = [numeric, mutate(numeric, DIGITS), alpha, mutate(alpha, ALNUM), pick(ALNUM, 12) + pick(DIGITS, 2)];
      for (const cnpj of cases) {
        if (allSame(cnpj)) continue;
        expect(isValidCnpj(cnpj), cnpj).toBe(ref.isValidCnpj(cnpj, { version: 2 }));
        expect(isValidCnpj(cnpj.toLowerCase()), cnpj).toBe(ref.isValidCnpj(cnpj, { version: 2 }));
      }
    }
  });
});

describe("documents", () => {
  it.each([
    ["123.456.789-09", "cpf"],
    ["11.222.333/0001-81", "cnpj"],
    ["12abc34501de35", "cnpj"],
    ["12345678900", null],
    ["123", null],
    ["", null],
  ])("documentKind(%j) = %j", (t, want) => expect(documentKind(t)).toBe(want));

  it.each([
    ["12345678909", "123.456.789-09"],
    ["12abc34501de35", "12.ABC.345/01DE-35"],
    ["123456789", "123456789"],
    ["1-2", "1-2"],
  ])("formatDocument(%j) = %j", (t, want) => expect(formatDocument(t)).toBe(want));

  it("format functions leave a text of the wrong length unchanged", () => {
    expect(formatDocument(null)).toBe("");
    expect(formatCpf("123.456")).toBe("123.456");
    expect(formatCnpj("11222333000181")).toBe("11.222.333/0001-81");
    expect(formatCnpj("1122")).toBe("1122");
    expect(documentChars("a.b-1/2 ç")).toBe("AB12");
    expect(documentChars(undefined)).toBe("");
  });
});

describe("telephone", () => {
  it("has the 67 area codes", () => {
    expect(dddCodes).toHaveLength(67);
    expect(dddCodes).not.toContain("20");
    expect(dddCodes).toContain("99");
  });

  it.each([
    ["5511988881234", "11988881234"],
    ["+55 (11) 98888-1234", "11988881234"],
    ["011988881234", "11988881234"],
    ["01511988881234", "11988881234"],
    ["0151133334444", "1133334444"],
    ["1133334444", "1133334444"],
    ["123", "123"],
  ])("normalizePhone(%j) = %j", (t, want) => expect(normalizePhone(t)).toBe(want));

  it.each([
    ["(11) 98888-1234", true],
    ["(11) 3333-4444", true],
    ["(20) 98888-1234", false],
    ["(11) 88888-1234", false],
    ["(11) 9333-4444", false],
    ["(11) 1333-4444", false],
    ["+55 21 99999-0000", true],
    ["119888812345", false],
  ])("isValidPhone(%j) = %s", (t, want) => expect(isValidPhone(t)).toBe(want));

  it("accepts what the independent validator accepts as mobile or landline", () => {
    for (let i = 0; i < 500; i++) {
      for (const phone of [ref.generatePhone?.() ?? "", "119" + pick(DIGITS, 8), "113" + pick(DIGITS, 7)]) {
        if (phone === "") continue;
        const d = phone.replace(/\D/g, "");
        if (ref.isValidMobilePhone(d) || ref.isValidLandlinePhone(d)) expect(isValidPhone(d), d).toBe(true);
      }
    }
  });

  it.each([
    ["11988881234", "(11) 98888-1234"],
    ["1133334444", "(11) 3333-4444"],
    ["123", "123"],
  ])("formatPhone(%j) = %j", (t, want) => expect(formatPhone(t)).toBe(want));
});

describe("CEP, NCM, CEST, e-mail", () => {
  it("checks and formats", () => {
    expect(isValidCep("01310-100")).toBe(true);
    expect(isValidCep("00000-000")).toBe(false);
    expect(isValidCep("0131010")).toBe(false);
    expect(formatCep("01310100")).toBe("01310-100");
    expect(isValidNcm("1905.90.90")).toBe(true);
    expect(isValidNcm("1905909")).toBe(false);
    expect(formatNcm("19059090")).toBe("1905.90.90");
    expect(isValidCest("17.049.00")).toBe(true);
    expect(formatCest("1704900")).toBe("17.049.00");
    expect(formatCest("170490")).toBe("170490");
  });

  it.each([
    ["Maria@Exemplo.com.BR", true],
    ["  a@b.co ", true],
    ["a@b", false],
    ["a b@c.com", false],
    ["a@@c.com", false],
    ["a@.com", false],
    ["a@c..com", false],
    ["@c.com", false],
    [`${"a".repeat(250)}@b.co`, false],
  ])("isValidEmail(%j) = %s", (t, want) => expect(isValidEmail(t)).toBe(want));

  it("normalizeEmail trims and lowers", () => {
    expect(normalizeEmail("  Ana@X.COM ")).toBe("ana@x.com");
  });
});

describe("validateField and formatField", () => {
  const kinds: MaskKind[] = ["cpf", "cnpj", "documento", "telefone", "cep", "email", "ncm", "cest"];

  it.each(kinds)("an empty or blank %s is ok with valor null", (kind) => {
    expect(validateField(kind, "")).toEqual({ ok: true, valor: null });
    expect(validateField(kind, "   ")).toEqual({ ok: true, valor: null });
  });

  it.each<[MaskKind, string, string]>([
    ["cpf", "123.456.789-09", "12345678909"],
    ["cnpj", "12.abc.345/01de-35", "12ABC34501DE35"],
    ["documento", "123.456.789-09", "12345678909"],
    ["documento", "11.222.333/0001-81", "11222333000181"],
    ["telefone", "+55 (11) 98888-1234", "11988881234"],
    ["cep", "01310-100", "01310100"],
    ["email", " Ana@Exemplo.COM ", "ana@exemplo.com"],
    ["ncm", "1905.90.90", "19059090"],
    ["cest", "17.049.00", "1704900"],
  ])("%s %j is valid with valor %j", (kind, text, valor) => {
    expect(validateField(kind, text)).toEqual({ ok: true, valor });
  });

  it.each<[MaskKind, string, string]>([
    ["cpf", "123.456.789-00", "CPF inválido (confira os números)"],
    ["cnpj", "11.222.333/0001-80", "CNPJ inválido (confira os números)"],
    ["documento", "123", "CPF ou CNPJ inválido (confira os números)"],
    ["telefone", "(20) 98888-1234", "Telefone inválido: use DDD + número, ex.: (11) 98888-1234"],
    ["cep", "00000-000", "CEP inválido: são 8 números"],
    ["email", "ana@", "E-mail inválido, ex.: nome@exemplo.com.br"],
    ["ncm", "1905", "NCM tem 8 números, ex.: 1905.90.90"],
    ["cest", "17", "CEST tem 7 números, ex.: 17.049.00"],
  ])("%s %j: %s", (kind, text, erro) => {
    expect(validateField(kind, text)).toEqual({ ok: false, erro });
  });

  it.each<[MaskKind, string, string]>([
    ["cpf", "12345678909", "123.456.789-09"],
    ["cnpj", "11222333000181", "11.222.333/0001-81"],
    ["documento", "12abc34501de35", "12.ABC.345/01DE-35"],
    ["telefone", "11988881234", "(11) 98888-1234"],
    ["cep", "01310100", "01310-100"],
    ["ncm", "19059090", "1905.90.90"],
    ["cest", "1704900", "17.049.00"],
    ["email", "Ana@X.com", "Ana@X.com"],
  ])("formatField(%s, %j) = %j", (kind, text, want) => {
    expect(formatField(kind, text)).toBe(want);
  });
});

describe("customer form", () => {
  it("check helpers", () => {
    expect(checkDocument("12.abc.345/01de-35")).toEqual({ ok: true, digits: "12ABC34501DE35", kind: "cnpj" });
    expect(checkDocument("1")).toEqual({ ok: false, error: "CNPJ ou CPF inválido" });
    expect(checkEmail("")).toEqual({ ok: true, email: null });
    expect(checkEmail("X@Y.COM")).toEqual({ ok: true, email: "x@y.com" });
    expect(checkEmail("x@")).toEqual({ ok: false, error: "E-mail inválido" });
    expect(checkPhone("")).toEqual({ ok: true, phone: null });
    expect(checkPhone("5511988881234")).toEqual({ ok: true, phone: "11988881234" });
    expect(checkPhone("1")).toEqual({ ok: false, error: "Telefone inválido (DDD + número)" });
  });

  it("answers the cleaned value", () => {
    expect(validateCustomerForm({ name: "  Ana   Maria \t Souza ", document: "123.456.789-09", phone: "(11) 98888-1234", email: "" })).toEqual({
      ok: true,
      value: { name: "Ana Maria Souza", document: "12345678909", phone: "11988881234", email: null },
    });
  });

  it.each([
    [{ name: "A", document: "12345678909" }, { name: "Informe o nome" }],
    [{ name: "x".repeat(121), document: "12345678909" }, { name: "Nome com mais de 120 caracteres" }],
    [{ name: "Ana", document: "" }, { document: "Informe o CPF ou CNPJ" }],
    [{ name: "Ana", document: "123" }, { document: "CPF ou CNPJ inválido" }],
    [
      { name: "Ana", document: "12345678909", phone: "99", email: "a@" },
      { phone: "Telefone inválido (DDD + número)", email: "E-mail inválido" },
    ],
  ])("%j -> %j", (form, errors) => {
    expect(validateCustomerForm(form)).toEqual({ ok: false, errors });
  });
});
