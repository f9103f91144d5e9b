import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { checkRegistrationPin, confirmOwnPin, registrationPrefill } from "./customerRegistration";
import { hashPin } from "./operatorPin";
import type { Operator } from "../records/operators";

let db: NodeLocalDb;
const caixa: Operator = { id: "op2", name: "Caio", role: "operador" };
const estoquista: Operator = { id: "e1", name: "Edu", role: "estoquista" };

beforeAll(async () => {
  db = await openTestDb();
  const insert = db.raw.prepare("INSERT INTO operator (id, name, role, pin_hash, perms) VALUES (?, ?, ?, ?, ?)");
  // Ana comes first and shares Caio's PIN.
  insert.run("op1", "Ana", "operador", await hashPin("2580"), null);
  insert.run("op2", "Caio", "operador", await hashPin("2580"), null);
  insert.run("g1", "Gabi", "gerente", await hashPin("1357"), null);
  insert.run("e1", "Edu", "estoquista", await hashPin("4680"), null);
  insert.run("x1", "Xavier", "custom", await hashPin("9753"), JSON.stringify(["venda.registrar"]));
});
afterAll(() => db.close());

describe("confirmOwnPin", () => {
  it("checks the PIN against the logged-in operator's own row", async () => {
    expect((await confirmOwnPin(db, "op2", "2580"))?.id).toBe("op2");
    expect(await confirmOwnPin(db, "op2", "1357")).toBeNull();
  });

  it.each([
    ["an operator who may no longer register", "x1", "9753"],
    ["an unknown operator", "zz", "2580"],
    ["a PIN of the wrong form", "op2", "25a0"],
  ])("refuses %s", async (_, id, pin) => {
    expect(await confirmOwnPin(db, id, pin)).toBeNull();
  });
});

describe("checkRegistrationPin", () => {
  it.each([
    ["own PIN with a shared PIN", caixa, true, "2580", { ok: true, authorizedBy: null }],
    ["someone else's PIN for one who may register", caixa, true, "1357", { ok: false, error: "PIN errado: digite o seu PIN" }],
    ["an authoriser's PIN", estoquista, false, "1357", { ok: true, authorizedBy: "g1" }],
    ["a PIN without the permission", estoquista, false, "9753", { ok: false, error: "PIN inválido ou sem permissão para cadastrar cliente" }],
  ] as const)("%s", async (_, operator, mayRegister, pin, answer) => {
    expect(await checkRegistrationPin(db, operator, mayRegister, pin)).toEqual(answer);
  });
});

describe("registrationPrefill", () => {
  const docOnly = { id: null, name: null, document: "52998224725" };
  it.each([
    ["529.982.247-25", null, { name: "", document: "52998224725", phone: "" }],
    ["12abc34501de35", null, { name: "", document: "12ABC34501DE35", phone: "" }],
    ["(11) 98888-1234", null, { name: "", document: "", phone: "(11) 98888-1234" }],
    ["529.982.247-26", null, { name: "", document: "", phone: "529.982.247-26" }],
    ["Maria", null, { name: "Maria", document: "", phone: "" }],
    ["", docOnly, { name: "", document: "52998224725", phone: "" }],
    ["", { ...docOnly, id: "c1", name: "Ana" }, { name: "", document: "", phone: "" }],
    ["Bia", docOnly, { name: "Bia", document: "", phone: "" }],
  ])("%j", (text, customer, prefill) => {
    expect(registrationPrefill(text, customer)).toEqual(prefill);
  });
});
