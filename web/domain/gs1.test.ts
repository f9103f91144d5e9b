import { describe, expect, it } from "vitest";
import { GS, accessKeyFromQrUrl, gs1Expiry, isExpired, parseGs1 } from "./gs1";

const GTIN = "07891234567895"; // GTIN-14 with a leading 0 (an EAN-13 inside)
const EAN = "7891234567895";
const GTIN14 = "17891234567892"; // a packaging-level GTIN-14
const BAD_GTIN = "07891234567896";

describe("parseGs1", () => {
  const expected = { gtin: GTIN, code: EAN, validade: "2025-12-31", lote: "LOT1" };

  it.each<[string, string, object | null]>([
    ["printed form", `(01)${GTIN}(17)251231(10)LOT1`, expected],
    ["raw with GS after the lot", `01${GTIN}17251231` + `10LOT1${GS}`, expected],
    ["raw, lot last", `01${GTIN}1725123110LOT1`, expected],
    ["AIM ]C1 in front", `]C101${GTIN}1725123110LOT1`, expected],
    ["AIM ]d2 in front, printed form", `]d2(01)${GTIN}(17)251231(10)LOT1`, expected],
    ["AIM ]Q3 with GS separators", `]Q301${GTIN}10LOT1${GS}17251231`, expected],
    ["plain GTIN-14 after 01 is not a GS1 string", `01${GTIN}`, null],
    ["wrong check digit", `01${BAD_GTIN}1725123110LOT1`, null],
    ["GTIN-14 not beginning with 0", `(01)${GTIN14}(21)SN123`, { gtin: GTIN14, code: GTIN14, serie: "SN123" }],
    ["contained item GTIN (02) with a count (37)", `02${GTIN}37${"12"}${GS}10L9`, { gtin: GTIN, code: EAN, lote: "L9" }],
    ["AI outside the tables ends the walk", `01${GTIN}90ABC${GS}10LOT1`, { gtin: GTIN, code: EAN }],
    ["AI outside the tables before the GTIN", `${GS}90ABC${GS}01${GTIN}`, null],
    ["net weight 3102", `01${GTIN}3102001500`, { gtin: GTIN, code: EAN, pesoKg: 15 }],
    ["net weight 3103", `01${GTIN}3103001500`, { gtin: GTIN, code: EAN, pesoKg: 1.5 }],
    ["another measure 3152 is skipped", `01${GTIN}3152001500` + `10X`, { gtin: GTIN, code: EAN, lote: "X" }],
    ["skipped fixed AIs", `(00)123456789012345675(01)${GTIN}(11)250101(20)01(17)260600`, { gtin: GTIN, code: EAN, validade: "2026-06-30" }],
    ["skipped variable AIs", `(01)${GTIN}(400)PEDIDO(240)X(22)Y(10)L`, { gtin: GTIN, code: EAN, lote: "L" }],
    ["month 13 gives no validade", `01${GTIN}17251301`, { gtin: GTIN, code: EAN }],
  ])("%s", (_name, text, want) => {
    expect(parseGs1(text)).toEqual(want);
  });

  it("cuts a long lot to 30 characters and walks on after the whole value", () => {
    const lot = "L".repeat(35);
    expect(parseGs1(`01${GTIN}10${lot}${GS}17251231`)).toEqual({ gtin: GTIN, code: EAN, lote: "L".repeat(30), validade: "2025-12-31" });
  });

  it("a lost GS separator makes the lot swallow what follows it", () => {
    // with the GS after the lot lost, the expiry date reads as part of the lot
    expect(parseGs1(`01${GTIN}10LOT117251231`)).toEqual({ gtin: GTIN, code: EAN, lote: "LOT117251231" });
    // a lost GS before a fixed field is harmless: fixed fields need none
    expect(parseGs1(`01${GTIN}17251231` + `21SN9`)).toEqual({ gtin: GTIN, code: EAN, validade: "2025-12-31", serie: "SN9" });
  });
});

describe("gs1Expiry", () => {
  it.each([
    ["251200", "2025-12-31"],
    ["240200", "2024-02-29"],
    ["250200", "2025-02-28"],
    ["250400", "2025-04-30"],
    ["251301", undefined],
    ["250001", undefined],
    ["250230", "2025-02-30"],
    ["991231", "2099-12-31"],
    ["000101", "2000-01-01"],
    ["25123", undefined],
    ["25123A", undefined],
  ])("%s -> %s", (t, want) => expect(gs1Expiry(t)).toBe(want));
});

describe("isExpired", () => {
  const today = new Date(2025, 5, 15, 23, 59); // local 2025-06-15
  it.each([
    ["2025-06-14", true],
    ["2025-06-15", false],
    ["2025-06-16", false],
    [undefined, false],
    [null, false],
    ["", false],
  ])("%s -> %s", (d, want) => expect(isExpired(d, today)).toBe(want));
});

describe("accessKeyFromQrUrl", () => {
  const key = "35251212345678000190650010000001231000001234";
  it.each([
    [`https://www.nfce.fazenda.sp.gov.br/qrcode?p=${key}|2|1|1|ABCDEF`, key],
    [`https://sefaz.example/consulta?tp=1&chNFe=${key}&nVersao=100`, key],
    [`https://sefaz.example/consulta?chave=${key}`, null],
    [`https://sefaz.example/consulta?p=${key.slice(0, 43)}|2`, null],
    [`https://sefaz.example/consulta?xp=${key}`, null],
    ["", null],
  ])("%s -> %s", (t, want) => expect(accessKeyFromQrUrl(t)).toBe(want));
});
