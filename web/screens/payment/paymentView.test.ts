import { describe, expect, it } from "vitest";
import { type InstallmentOption } from "../../records/instalmentOption";
import type { PaymentSession } from "./paymentSession";
import { noAttempt, noFailures, paymentView, routeCaps, type Attempt, type PaymentView, type RouteCaps } from "./paymentView";

const row = { n: 2 } as InstallmentOption;
const none: RouteCaps = { terminal: false, terminalPix: false, gateway: false, tef: false };
const everything: RouteCaps = { terminal: true, terminalPix: true, gateway: true, tef: true };

describe("paymentView", () => {
  it.each<[string, Partial<Attempt>, RouteCaps, PaymentView]>([
    ["no method", {}, everything, "formas"],
    ["a voucher without its code", { method: "vale" }, none, "valecodigo"],
    ["a voucher without its amount", { method: "vale", vale: { code: "V", saldoCents: 1 } }, none, "valor"],
    ["fiado waiting for the credit PIN", { method: "fiado", amount: 100, pinStep: true }, none, "crediariopin"],
    ["crediário with its amount", { method: "crediario", crediarioAmount: 100 }, none, "crediario"],
    ["a card without its amount", { method: "debito" }, everything, "valor"],
    ["PIX on a terminal that takes it, before the gateway", { method: "pix", amount: 100 }, everything, "pos"],
    ["PIX through the gateway", { method: "pix", amount: 100 }, { ...none, terminal: true, gateway: true }, "pixgw"],
    ["the manual PIX's receipt", { method: "pix", amount: 100, pixStep: "comp" }, none, "pixcomp"],
    ["the manual PIX's phone link", { method: "pix", amount: 100, pixStep: "celular" }, none, "pixcelular"],
    ["credit before its instalments", { method: "credito", amount: 100 }, everything, "parcelas"],
    ["credit on TEF", { method: "credito", amount: 100, row }, { ...none, tef: true }, "pos"],
    ["debit on the terminal", { method: "debito", amount: 100 }, { ...none, terminal: true }, "pos"],
    ["debit without a route", { method: "debito", amount: 100 }, none, "bandeira"],
  ])("%s: %s", (_case, attempt, caps, expected) => {
    expect(paymentView({ ...noAttempt, ...attempt }, caps)).toBe(expected);
  });
});

describe("routeCaps", () => {
  const session: PaymentSession = { operator: null, pos: { pix: true }, pixGateway: {}, tef: { enabled: true } as PaymentSession["tef"] };

  it("offers every configured route until it fails in this dialog", () => {
    expect(routeCaps(session, noFailures)).toEqual(everything);
    expect(routeCaps(session, { terminal: true, gateway: false, tef: true })).toEqual({ terminal: false, terminalPix: false, gateway: true, tef: false });
    expect(routeCaps({ ...session, pos: {} }, noFailures).terminalPix).toBe(false);
    expect(routeCaps({ operator: null }, noFailures)).toEqual(none);
  });
});
