import { describe, expect, it } from "vitest";
import type { Operator } from "../records/operators";
import { operatorFromRow } from "../records/operators";
import { builtInRoles, hasPermission, isBuiltInRole, isCustomRole, operatorCan, permissionCatalog, rolePermissions } from "./permissions";

const allKeys = permissionCatalog.map((p) => p.key);
/** The account and administration keys. */
const accountKeys = ["loja.configurar", "usuarios.gerenciar", "papeis.personalizar", "api.gerenciar"];

describe("permission catalogue", () => {
  it("holds 31 distinct keys", () => {
    expect(allKeys).toHaveLength(31);
    expect(new Set(allKeys).size).toBe(31);
    expect(allKeys[0]).toBe("loja.configurar");
    expect(allKeys[30]).toBe("api.gerenciar");
  });

  it.each(accountKeys)("lets only the role dono hold the account key %s", (key) => {
    expect(operatorCan({ id: "1", name: "Ana", role: "dono" }, key)).toBe(true);
    for (const role of ["gerente", "operador", "estoquista", "p:caixa"]) {
      expect(operatorCan({ id: "1", name: "Ana", role }, key)).toBe(false);
      expect(operatorCan({ id: "1", name: "Ana", role, permissions: [key] }, key)).toBe(false);
    }
  });

  it("names the built-in roles", () => {
    expect(Object.fromEntries(Object.entries(builtInRoles).map(([r, v]) => [r, v.name]))).toEqual({
      dono: "Dono",
      gerente: "Gerente",
      operador: "Operador de caixa",
      estoquista: "Estoquista",
    });
  });

  it("tells built-in and custom roles apart", () => {
    expect(["dono", "gerente", "operador", "estoquista"].every(isBuiltInRole)).toBe(true);
    expect(isBuiltInRole("admin")).toBe(false);
    expect(isBuiltInRole("toString")).toBe(false);
    expect(isCustomRole("p:caixa")).toBe(true);
    expect(isCustomRole("caixa")).toBe(false);
  });
});

describe("rolePermissions", () => {
  const gerenteDefault = allKeys.filter((k) => ![...accountKeys, "clientes.credito"].includes(k));
  it.each<[string, string[] | null, string[]]>([
    ["dono", null, allKeys],
    ["dono", [], allKeys],
    ["dono", ["venda.registrar"], allKeys],
    ["gerente", null, gerenteDefault],
    ["gerente", ["clientes.credito", "loja.configurar", "x.y"], ["clientes.credito"]],
    ["gerente", [], []],
    ["operador", [], []],
    ["estoquista", [], []],
    [
      "operador",
      null,
      [
        "produtos.ver",
        "venda.registrar",
        "venda.desconto",
        "caixa.operar",
        "pagamento.receber",
        "clientes.gerenciar",
        "clientes.cadastrar",
        "fiado.receber",
        "crediario.operar",
        "locacao.operar",
        "agenda.operar",
      ],
    ],
    ["estoquista", null, ["produtos.ver", "estoque.movimentar", "estoque.inventario", "estoque.transferir"]],
    ["p:caixa", null, []],
    ["p:caixa", ["caixa.operar", "venda.registrar"], ["venda.registrar", "caixa.operar"]],
    ["p:caixa", ["api.gerenciar", "venda.registrar", "venda.registrar"], ["venda.registrar"]],
    ["admin", null, []],
    ["admin", ["venda.registrar"], []],
  ])("%s with %j", (role, list, expected) => {
    expect(rolePermissions(role, list)).toEqual(expected);
  });

  it("gives gerente 26 keys without a list", () => {
    expect(rolePermissions("gerente", null)).toHaveLength(26);
    expect(rolePermissions("gerente", null)).not.toContain("clientes.credito");
  });
});

describe("operatorCan and hasPermission", () => {
  it("reads the operator's role and list, as built from a row", () => {
    const emptyList = operatorFromRow({ id: "1", name: "Ana", role: "gerente", perms: "[]" });
    expect(emptyList.permissions).toEqual([]);
    expect(operatorCan(emptyList, "venda.registrar")).toBe(false);
    const noList = operatorFromRow({ id: "1", name: "Ana", role: "gerente", perms: null });
    expect(noList).toEqual({ id: "1", name: "Ana", role: "gerente" });
    expect(operatorCan(noList, "venda.autorizar")).toBe(true);
    expect(operatorCan(noList, "not.a.key")).toBe(false);
  });

  it("is false for every key while nobody is logged in", () => {
    for (const k of allKeys) expect(hasPermission({ operator: null }, k)).toBe(false);
    const op: Operator = { id: "1", name: "Ana", role: "operador" };
    expect(hasPermission({ operator: op }, "caixa.operar")).toBe(true);
    expect(hasPermission({ operator: op }, "venda.autorizar")).toBe(false);
  });
});

describe("operatorFromRow", () => {
  it.each<[string | null, string[] | undefined]>([
    [null, undefined],
    ["", undefined],
    ["{not json", undefined],
    ['{"a":1}', undefined],
    ['"venda.registrar"', undefined],
    ["[]", []],
    ['["venda.registrar","caixa.operar"]', ["venda.registrar", "caixa.operar"]],
  ])("perms %j gives permissions %j", (perms, expected) => {
    const op = operatorFromRow({ id: "i", name: "N", role: "p:x", perms });
    expect(op.permissions).toEqual(expected);
    expect("permissions" in op).toBe(expected !== undefined);
    expect(op).not.toHaveProperty("pin_hash");
  });
});
