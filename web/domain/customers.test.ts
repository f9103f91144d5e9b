import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { outboxStatement } from "../data/outbox";
import { type CustomerBenefit } from "../records/customerBenefit";
import {
  customerByLoyaltyCode,
  customerCredit,
  documentOnlyCustomer,
  loyaltyPointsWithUnsent,
  registerCustomer,
  searchCustomers,
  type CatalogCustomer,
} from "./customers";
import { consumeCustomerBenefit, customerById, customerSyncStatements } from "../data/customerStore";

const NOW = 1_800_000_000_000;
const CNPJ_ALFA = "12ABC34501DE35";

let db: NodeLocalDb;
beforeEach(async () => {
  db = await openTestDb();
});
afterEach(() => db.close());

const cloud = (id: string, name: string, fields: Partial<CatalogCustomer> = {}): CatalogCustomer => ({
  id,
  name,
  balanceCents: 0,
  ...fields,
});
const ids = async () => (await db.select<{ id: string }>("SELECT id FROM customer ORDER BY id")).map((r) => r.id);
const pull = (customers: CatalogCustomer[]) => db.batch(customerSyncStatements(customers));
const markAllSent = () => db.execute("UPDATE outbox SET sent_at = ?", [NOW + 1]);
const ctx = { createdBy: "op1", authorizedBy: null, terminalId: "t1", limiteInicialCents: 5_000 };

async function unsentSale(payload: object) {
  await db.batch([outboxStatement("sale.completed", payload, NOW)]);
}

describe("customerSyncStatements", () => {
  it("stores the catalogue's customers with the defaults of absent keys", async () => {
    const benefits: CustomerBenefit[] = [
      { id: "b1", role: "indicado", tipo: "pct", valor: 1000, minCompraCents: 0, tetoCents: null, acumulaPromocao: true, expiresAt: NOW },
    ];
    await pull([
      cloud("c1", "José Silva", {
        document: "52998224725",
        phone: "11988881234",
        creditLimitCents: 50_000,
        balanceCents: 100,
        benefits,
        loyaltyCode: "ABC1",
        loyaltyPoints: 7,
        crediarioOpenCents: 3,
        referralCode: "JOSE",
      }),
      cloud("c2", "Maria", { benefits: [] }),
    ]);
    expect(db.raw.prepare("SELECT * FROM customer ORDER BY id").all()).toEqual([
      {
        id: "c1",
        name: "José Silva",
        name_search: "jose silva",
        document: "52998224725",
        phone: "11988881234",
        credit_limit_cents: 50_000,
        balance_cents: 100,
        crediario_open_cents: 3,
        referral_code: "JOSE",
        benefits: JSON.stringify(benefits),
        loyalty_code: "ABC1",
        loyalty_points: 7,
      },
      {
        id: "c2",
        name: "Maria",
        name_search: "maria",
        document: null,
        phone: null,
        credit_limit_cents: null,
        balance_cents: 0,
        crediario_open_cents: 0,
        referral_code: null,
        benefits: null,
        loyalty_code: null,
        loyalty_points: 0,
      },
    ]);
    expect((await customerById(db, "c1"))?.benefits).toEqual(benefits);
  });

  it("keeps a customer registered here while its event is unsent, then lets the cloud decide", async () => {
    await pull([cloud("c1", "Ana")]);
    const registered = await registerCustomer(db, { name: "Bruno Lima", document: "111.444.777-35" }, ctx, NOW, "cust-1");
    expect(registered.ok).toBe(true);
    const here = registered.ok ? registered.customer.id : "";

    await pull([cloud("c2", "Carla")]);
    expect(await ids()).toEqual([here, "c2"].sort());
    await pull([]);
    expect(await ids()).toEqual([here]);

    await markAllSent();
    await pull([cloud("c2", "Carla"), cloud(here, "Bruno Lima", { creditLimitCents: 9_000 })]);
    expect(await ids()).toEqual([here, "c2"].sort());
    expect((await customerById(db, here))?.creditLimitCents).toBe(9_000);
    await pull([cloud("c2", "Carla")]);
    expect(await ids()).toEqual(["c2"]);
  });

  it("still replaces the table when an unsent registration event has no id", async () => {
    await pull([cloud("c1", "Ana"), cloud("c2", "Bia")]);
    await db.batch([outboxStatement("customer.created", { name: "Sem id" }, NOW)]);
    await pull([cloud("c2", "Bia")]);
    expect(await ids()).toEqual(["c2"]);
  });
});

describe("searchCustomers", () => {
  beforeEach(async () => {
    await pull([
      cloud("c1", "José Silva", { document: "52998224725", phone: "11988881234" }),
      cloud("c2", "Maria José", { document: "11144477735", phone: "2133334444" }),
      cloud("c3", "Josefa", { document: "11222333000181", phone: "5511912345678" }),
      cloud("c4", "Empresa Alfa", { document: CNPJ_ALFA }),
      cloud("c5", "Pedro 1234", { phone: "31955551234" }),
    ]);
  });
  const search = async (text: string) => (await searchCustomers(db, text)).map((c) => c.id);

  it.each([
    ["", []],
    ["   ", []],
    ["jose", ["c3", "c1", "c2"]],
    ["JOSÉ", ["c3", "c1", "c2"]],
    ["sil", ["c1"]],
    ["1234", ["c3", "c1", "c5"]],
    ["5299", ["c1"]],
    ["12 3", []],
    ["+55 (11) 98888-1234", ["c1"]],
    ["(11) 91234-5678", ["c3"]],
    ["529.982", ["c1"]],
    [CNPJ_ALFA.toLowerCase(), ["c4"]],
    ["12.ABC.345/01DE-35", ["c4"]],
  ])("%j finds %j", async (text, found) => {
    expect(await search(text)).toEqual(found);
  });

  it("limits the answer", async () => {
    expect(await searchCustomers(db, "o", 2)).toHaveLength(2);
  });

  it("takes the text as data", async () => {
    expect(await search("' OR 1=1 --")).toEqual([]);
  });
});

describe("lookups", () => {
  it("finds by id and by loyalty code", async () => {
    await pull([cloud("c1", "Ana", { loyaltyCode: "FID77" })]);
    expect((await customerByLoyaltyCode(db, "  fid77 "))?.id).toBe("c1");
    expect(await customerByLoyaltyCode(db, "   ")).toBeNull();
    expect(await customerById(db, "nobody")).toBeNull();
  });

  it("reads an unreadable benefit list as none", async () => {
    await pull([cloud("c1", "Ana")]);
    await db.execute("UPDATE customer SET benefits = ? WHERE id = ?", ["{não é json", "c1"]);
    expect((await customerById(db, "c1"))?.benefits).toEqual([]);
  });

  it.each([
    ["529.982.247-25", { id: null, name: null, document: "52998224725" }],
    [CNPJ_ALFA.toLowerCase(), { id: null, name: null, document: CNPJ_ALFA }],
    ["529.982.247-26", null],
    ["Ana", null],
  ])("documentOnlyCustomer(%j)", (text, customer) => {
    expect(documentOnlyCustomer(text)).toEqual(customer);
  });
});

describe("balances with unsent sales", () => {
  beforeEach(async () => {
    await pull([
      cloud("c1", "Ana", { creditLimitCents: 50_000, balanceCents: 10_000, crediarioOpenCents: 5_000, loyaltyPoints: 300 }),
      cloud("c2", "Bia", { balanceCents: 0 }),
    ]);
  });

  it("counts unsent fiado and crediário with its surcharge: 29,800 available", async () => {
    await unsentSale({
      customer: { id: "c1" },
      payments: [
        { method: "fiado", amountCents: 3_000 },
        { method: "dinheiro", amountCents: 999 },
      ],
    });
    await unsentSale({ customer: { id: "c1" }, payments: [{ method: "crediario", amountCents: 2_000, crediario: { acrescimoCents: 200 } }] });
    await unsentSale({ customer: { id: "c2" }, payments: [{ method: "fiado", amountCents: 7_000 }] });
    await db.batch([outboxStatement("sale.completed", { customer: { id: "c1" }, payments: [{ method: "fiado", amountCents: 4_000 }] }, NOW)]);
    await db.execute("UPDATE outbox SET sent_at = ? WHERE payload LIKE '%4000%'", [NOW]);
    expect(await customerCredit(db, "c1")).toEqual({ limit: 50_000, balance: 15_000, pending: 5_200, available: 29_800 });
  });

  it("gives no credit without a limit and nothing below 0", async () => {
    await unsentSale({ customer: { id: "c2" }, payments: [{ method: "fiado", amountCents: 7_000 }] });
    expect(await customerCredit(db, "c2")).toEqual({ limit: 0, balance: 0, pending: 7_000, available: 0 });
    expect(await customerCredit(db, "nobody")).toBeNull();
  });

  it("adds unsent earnings and takes unsent redemptions off the loyalty balance", async () => {
    await unsentSale({ customer: { id: "c1" }, fidelidade: { ganhos: 25, saldo: 325 } });
    await unsentSale({ customer: { id: "c1" }, fidelidade: { resgate: { pontos: 100, descontoCents: 500 }, ganhos: 4 } });
    await unsentSale({ customer: { id: "c1" } });
    await unsentSale({ customer: { id: "c2" }, fidelidade: { ganhos: 1000 } });
    expect(await loyaltyPointsWithUnsent(db, "c1")).toBe(229);
    expect(await loyaltyPointsWithUnsent(db, "nobody")).toBe(0);
  });
});

describe("registerCustomer", () => {
  const events = () => db.select<{ type: string; payload: string; created_at: number }>("SELECT type, payload, created_at FROM outbox");

  it("writes the customer and its event", async () => {
    const result = await registerCustomer(
      db,
      { name: "  Bruno   Lima ", document: "111.444.777-35", phone: "(11) 98888-1234", email: " Bruno@Exemplo.com.BR " },
      { createdBy: "op1", authorizedBy: "g1", terminalId: "t1", limiteInicialCents: 5_000 },
      NOW,
      "cust-2",
    );
    expect(result.ok && result.existing).toBe(false);
    const id = result.ok ? result.customer.id : "";
    expect(result).toEqual({ ok: true, customer: { id, name: "Bruno Lima", document: "11144477735" }, existing: false });
    expect(db.raw.prepare("SELECT id, name, name_search, document, phone, credit_limit_cents, balance_cents FROM customer").all()).toEqual([
      { id, name: "Bruno Lima", name_search: "bruno lima", document: "11144477735", phone: "11988881234", credit_limit_cents: 5_000, balance_cents: 0 },
    ]);
    const [event] = await events();
    expect([event.type, event.created_at, JSON.parse(event.payload)]).toEqual([
      "customer.created",
      NOW,
      {
        id,
        name: "Bruno Lima",
        document: "11144477735",
        phone: "11988881234",
        email: "bruno@exemplo.com.br",
        createdBy: "op1",
        authorizedBy: "g1",
        terminalId: "t1",
        createdAt: NOW,
      },
    ]);
  });

  it("leaves the terminal out when it is not known and starts without credit by default", async () => {
    const result = await registerCustomer(db, { name: "Ana", document: "52998224725" }, { createdBy: "op1", authorizedBy: null }, NOW, "cust-3");
    expect(result.ok).toBe(true);
    const [event] = await events();
    expect(JSON.parse(event.payload)).not.toHaveProperty("terminalId");
    expect(db.raw.prepare("SELECT credit_limit_cents, phone FROM customer").get()).toEqual({ credit_limit_cents: 0, phone: null });
  });

  it("answers the customer who already holds the document and writes nothing", async () => {
    await pull([cloud("c1", "Ana Souza", { document: "52998224725" })]);
    const result = await registerCustomer(db, { name: "Outra Ana", document: "529.982.247-25" }, ctx, NOW, "cust-4");
    expect(result).toEqual({ ok: true, customer: { id: "c1", name: "Ana Souza", document: "52998224725" }, existing: true });
    expect(await events()).toEqual([]);
  });

  it.each([
    [
      { name: "A", document: "" },
      { name: "Informe o nome", document: "Informe o CPF ou CNPJ" },
    ],
    [
      { name: "x".repeat(121), document: "123" },
      { name: "Nome com mais de 120 caracteres", document: "CPF ou CNPJ inválido" },
    ],
    [
      { name: "Ana", document: "52998224725", phone: "123", email: "ana@" },
      { phone: "Telefone inválido (DDD + número)", email: "E-mail inválido" },
    ],
  ])("refuses %j", async (input, errors) => {
    expect(await registerCustomer(db, input, ctx, NOW, "cust-5")).toEqual({ ok: false, errors });
    expect(await ids()).toEqual([]);
    expect(await events()).toEqual([]);
  });

  it("writes neither row nor event when the batch fails", async () => {
    db.raw.exec("CREATE TRIGGER outbox_refuses BEFORE INSERT ON outbox BEGIN SELECT RAISE(ABORT, 'recusado'); END");
    await expect(registerCustomer(db, { name: "Ana", document: "52998224725" }, ctx, NOW, "cust-6")).rejects.toBe("recusado");
    expect(await ids()).toEqual([]);
  });
});

describe("consumeCustomerBenefit", () => {
  const b = (id: string): CustomerBenefit => ({
    id,
    role: "indicador",
    tipo: "valor",
    valor: 100,
    minCompraCents: 0,
    tetoCents: null,
    acumulaPromocao: true,
    expiresAt: NOW,
  });

  it("takes the benefit off and stores null once the list is empty", async () => {
    await pull([cloud("c1", "Ana", { benefits: [b("b1"), b("b2")] })]);
    await db.batch([consumeCustomerBenefit("c1", "b1")]);
    expect((await customerById(db, "c1"))?.benefits).toEqual([b("b2")]);
    await db.batch([consumeCustomerBenefit("c1", "b2")]);
    expect(db.raw.prepare("SELECT benefits FROM customer").get()).toEqual({ benefits: null });
    await db.batch([consumeCustomerBenefit("nobody", "b2")]);
  });
});
