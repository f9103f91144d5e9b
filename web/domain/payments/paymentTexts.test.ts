import { describe, expect, it } from "vitest";
import { makeLine, makeSale } from "../testing/saleBuilders";
import { paymentLabel, paymentMethodForKey, paymentMethodOrder } from "./labels";
import { parseOutraFormas } from "./outraFormas";
import { nextPixOrdinal, pixTxid } from "./pixTxid";
import type { Payment } from "../../records/payment";
import { valeSlipLines } from "./valeSlip";

const SALE_ID = "0199a3b4-c5d6-7e8f-9a0b-1c2d3e4f5a6b";
const PREFIX = "0199a3b4c5d67e8f9a0b1c2";

function manualPix(txid: string, id: string): Payment {
  return {
    id,
    method: "pix",
    amountCents: 100,
    pix: { keyId: "k1", key: "loja@x", txid, brCode: "000201", status: "pendente_conferencia", confirmedBy: "op1" },
  };
}
const cash = (id: string): Payment => ({ id, method: "dinheiro", amountCents: 100 });

describe("pixTxid", () => {
  it("is the first 23 hexadecimal characters of the id and the ordinal in two digits", () => {
    const sale = makeSale([makeLine()], { id: SALE_ID });
    expect(pixTxid(sale, 3)).toBe(`${PREFIX}03`);
    expect(pixTxid(sale, 3)).toHaveLength(25);
  });

  it.each<[string, Payment[], string]>([
    ["the first payment", [], "01"],
    ["the third payment", [cash("a"), cash("b")], "03"],
    ["after a PIX whose earlier payment was removed", [manualPix(`${PREFIX}02`, "b")], "03"],
    ["after two PIX, the first removed", [manualPix(`${PREFIX}03`, "c"), cash("d")], "04"],
    ["beside a gateway PIX, whose txid is a charge id", [manualPix("ch_99", "g")], "02"],
  ])("numbers %s", (_name, payments, ordinal) => {
    const sale = makeSale([makeLine()], { id: SALE_ID, payments });
    expect(pixTxid(sale)).toBe(PREFIX + ordinal);
    expect(nextPixOrdinal(sale)).toBe(Number(ordinal));
  });

  it("never repeats a txid when a payment is removed and another manual PIX is added", () => {
    let sale = makeSale([makeLine()], { id: SALE_ID, payments: [cash("a")] });
    sale = { ...sale, payments: [...sale.payments!, manualPix(pixTxid(sale), "p1")] };
    sale = { ...sale, payments: sale.payments!.filter((p) => p.id !== "a") };
    const second = pixTxid(sale);
    expect(second).not.toBe(sale.payments![0].pix!.txid);
  });
});

describe("parseOutraFormas", () => {
  it.each<[string, unknown, unknown]>([
    ["not a list", { nome: "VR" }, []],
    ["null", null, []],
    [
      "entries without a name dropped, missing ids numbered among the kept ones",
      [null, { nome: "  " }, { nome: " Vale refeição ", tPag: "11" }, { id: 7, nome: "Convênio", tPag: "05", ativo: false }],
      [
        { id: "f1", nome: "Vale refeição", tPag: "11", ativo: true },
        { id: "7", nome: "Convênio", tPag: "05", ativo: false },
      ],
    ],
    [
      "an unknown or numeric-only code becomes 99, a long name is cut to 24",
      [
        { nome: "x".repeat(30), tPag: "03" },
        { nome: "Cinco", tPag: 5 },
        { nome: "Dez", tPag: 10 },
      ],
      [
        { id: "f1", nome: "x".repeat(24), tPag: "99", ativo: true },
        { id: "f2", nome: "Cinco", tPag: "99", ativo: true },
        { id: "f3", nome: "Dez", tPag: "10", ativo: true },
      ],
    ],
  ])("%s", (_name, raw, expected) => {
    expect(parseOutraFormas(raw)).toEqual(expected);
  });

  it("keeps the first six", () => {
    const raw = Array.from({ length: 8 }, (_, i) => ({ nome: `F${i}` }));
    expect(parseOutraFormas(raw).map((f) => f.nome)).toEqual(["F0", "F1", "F2", "F3", "F4", "F5"]);
  });
});

describe("labels and keys", () => {
  it.each<[Pick<Payment, "method" | "forma">, string]>([
    [{ method: "dinheiro" }, "Dinheiro"],
    [{ method: "vale" }, "Vale-troca"],
    [{ method: "crediario" }, "Crediário"],
    [{ method: "outra", forma: { id: "f1", nome: "VR", tPag: "11" } }, "VR"],
    [{ method: "outra" }, "Outra forma"],
  ])("labels %j as %s", (payment, label) => {
    expect(paymentLabel(payment)).toBe(label);
  });

  it.each([
    ["1", "dinheiro"],
    ["7", "vale"],
    ["8", null],
    ["0", null],
    ["a", null],
  ])("key %s picks %s", (key, method) => {
    expect(paymentMethodForKey(key)).toBe(method);
  });

  it("numbers the store's forms after the methods", () => {
    expect(paymentMethodForKey("8", [...paymentMethodOrder, "f1"])).toBe("f1");
  });
});

describe("valeSlipLines", () => {
  it("centres the voucher on 32 columns", () => {
    const expiresAt = new Date(2027, 2, 9, 23, 59).getTime();
    expect(valeSlipLines({ code: "VALE-ABC234", valueCents: 123456, expiresAt }, { storeName: "Mercado Bom Preço" }, 32)).toEqual([
      "       Mercado Bom Preço",
      "-".repeat(32),
      "           VALE-TROCA",
      "          VALE-ABC234",
      "           R$ 1234,56",
      "     Válido até 09/03/2027",
      "-".repeat(32),
      " Apresente este código no caixa",
    ]);
  });

  it("puts no space before a text longer than the line", () => {
    const [name] = valeSlipLines({ code: "VALE-ABC234", valueCents: 5, expiresAt: 0 }, { storeName: "x".repeat(40) }, 32);
    expect(name).toBe("x".repeat(40));
  });
});
