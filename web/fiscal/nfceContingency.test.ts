import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import type { Sale } from "../records/sale";
import {
  contingencyFailedMessage,
  contingencyIssuedMessage,
  contingencyNfceResult,
  drawCnf,
  issueContingencyNfce,
  parseContingencyKit,
  type ContingencyKit,
} from "./nfceContingency";
import { finalised, line, makeTestSigner, sampleSale, schemaProblems, testKit, type TestSigner } from "./testing/nfceTestKit";

let signer: TestSigner;
let db: NodeLocalDb;

// Making an RSA key may take a few seconds on a busy machine.
beforeAll(async () => {
  signer = await makeTestSigner();
}, 60_000);
afterAll(() => signer?.dispose());

beforeEach(async () => {
  db = await openTestDb();
  const product =
    "INSERT INTO product (id, name, name_search, internal_code, price_cents, unit, ncm, cest, active, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, 1)";
  await db.batch([
    { sql: product, params: ["prod-pao", "Pão francês", "pao frances", "123", 1290, "KG", "19059090", null] },
    { sql: product, params: ["prod-refri", "Refrigerante 2L", "refrigerante 2l", null, 800, "UN", "22021000", "0300700"] },
    { sql: product, params: ["prod-queijo", "Queijo", "queijo", null, 5000, "KG", null, null] },
  ]);
});
afterEach(() => db.close());

const NOW = Date.UTC(2025, 11, 15, 15, 0);

async function storeKit(fields: Partial<ContingencyKit> = {}, next?: { serie: number; next: number }): Promise<void> {
  const rows = [{ sql: "INSERT INTO kv (key, value) VALUES ('contingency_kit', ?)", params: [JSON.stringify(testKit(signer, fields))] }];
  if (next) rows.push({ sql: "INSERT INTO kv (key, value) VALUES ('contingency_next', ?)", params: [JSON.stringify(next)] });
  await db.batch(rows);
}

async function stored(): Promise<{ next: unknown; events: { type: string; payload: Record<string, unknown>; created_at: number }[] }> {
  const [row] = await db.select<{ value: string }>("SELECT value FROM kv WHERE key = 'contingency_next'");
  const events = await db.select<{ type: string; payload: string; created_at: number }>("SELECT type, payload, created_at FROM outbox ORDER BY id");
  return {
    next: row ? JSON.parse(row.value) : null,
    events: events.map((e) => ({ ...e, payload: JSON.parse(e.payload) as Record<string, unknown> })),
  };
}

describe("issueContingencyNfce", () => {
  it.each([
    ["no kit", null],
    ["an empty kit text", ""],
  ])("answers null and writes nothing with %s", async (_, value) => {
    if (value !== null) await db.execute("INSERT INTO kv (key, value) VALUES ('contingency_kit', ?)", [value]);
    expect(await issueContingencyNfce(db, sampleSale(), NOW)).toBeNull();
    expect(await stored()).toEqual({ next: null, events: [] });
  });

  it("numbers {1, 57} as 57, then 58, writing the number and the event together", async () => {
    await storeKit({}, { serie: 1, next: 57 });
    const sale = sampleSale();
    const first = await issueContingencyNfce(db, sale, NOW);
    expect(first).toMatchObject({ numero: 57, serie: 1, issuedAt: NOW });
    expect((await stored()).next).toEqual({ serie: 1, next: 58 });
    const second = await issueContingencyNfce(db, sale, NOW + 1000);
    expect(second!.numero).toBe(58);

    const { next, events } = await stored();
    expect(next).toEqual({ serie: 1, next: 59 });
    expect(events.map((e) => [e.type, e.payload.numero, e.created_at])).toEqual([
      ["nfce.contingencia", 57, NOW],
      ["nfce.contingencia", 58, NOW + 1000],
    ]);
    expect(events[0].payload).toEqual({
      saleId: sale.id,
      chave: first!.chave,
      serie: 1,
      numero: 57,
      xml: first!.xml,
      qrCodeUrl: first!.qrCodeUrl,
      consultaUrl: first!.consultaUrl,
      environment: "producao",
      totalCents: 2245,
      issuedAt: NOW,
      sale,
    });
    expect(await schemaProblems(signer, events[0].payload.xml as string)).toBeNull();
  });

  it.each([
    { name: "another series", next: { serie: 2, next: 57 } },
    { name: "no numbering", next: undefined },
  ])("starts at 1 with $name stored", async ({ next }) => {
    await storeKit({}, next);
    expect((await issueContingencyNfce(db, sampleSale(), NOW))!.numero).toBe(1);
    expect((await stored()).next).toEqual({ serie: 1, next: 2 });
  });

  it.each([
    { name: "no numbering (lost with an earlier pairing)", next: undefined, numero: 58 },
    { name: "an older numbering of the series", next: { serie: 1, next: 12 }, numero: 58 },
    { name: "another series' numbering", next: { serie: 2, next: 90 }, numero: 58 },
    { name: "a numbering above what the outbox holds", next: { serie: 1, next: 70 }, numero: 70 },
  ])("never reuses a number the outbox holds for the series, with $name stored", async ({ next, numero }) => {
    await storeKit({}, { serie: 1, next: 57 });
    await issueContingencyNfce(db, sampleSale(), NOW);
    await db.execute("DELETE FROM kv WHERE key = 'contingency_next'");
    if (next) await db.execute("INSERT INTO kv (key, value) VALUES ('contingency_next', ?)", [JSON.stringify(next)]);
    expect((await issueContingencyNfce(db, sampleSale(), NOW + 1000))!.numero).toBe(numero);
    expect((await stored()).next).toEqual({ serie: 1, next: numero + 1 });
  });

  it("two issues started together get distinct numbers", async () => {
    await storeKit({}, { serie: 1, next: 57 });
    const [a, b] = await Promise.all([issueContingencyNfce(db, sampleSale(), NOW), issueContingencyNfce(db, sampleSale(), NOW)]);
    expect([a!.numero, b!.numero].sort()).toEqual([57, 58]);
    expect(a!.chave).not.toBe(b!.chave);
    const { next, events } = await stored();
    expect(next).toEqual({ serie: 1, next: 59 });
    expect(events.map((e) => e.payload.numero).sort()).toEqual([57, 58]);
  });

  it.each([
    { name: "a kit for RJ", kit: { uf: "RJ" }, sale: () => sampleSale(), message: "Contingência ainda não disponível para RJ" },
    {
      name: "a product without NCM",
      kit: {},
      sale: () => finalised([line({ productId: "prod-queijo", name: "Queijo" })], [{ method: "dinheiro", amountCents: 1000 }]),
      message: "Corrija o cadastro para emitir a NFC-e: sem NCM: Queijo",
    },
    {
      name: "a sale with a service fee",
      kit: {},
      sale: () => finalised([line({ productId: "prod-pao", name: "Pão" })], [{ method: "dinheiro", amountCents: 1100 }], { serviceFee: { pct: 10 } }),
      message: "Venda com taxa de serviço não pode ter NFC-e em contingência",
    },
    {
      name: "a sale of total zero",
      kit: {},
      sale: () => finalised([line({ productId: "prod-pao", name: "Pão" })], [], { discount: { kind: "pct", value: 100, by: "op" } }),
      message: "Venda de valor zero não pode ter NFC-e em contingência",
    },
    {
      name: "a sale that is not finalised",
      kit: {},
      sale: (): Sale => ({ id: "s", lines: [line({ productId: "prod-pao", name: "Pão" })], selected: null }),
      message: "Só uma venda finalizada pode ter NFC-e",
    },
  ])("refuses $name, consuming no number and writing nothing", async ({ kit, sale, message }) => {
    await storeKit(kit, { serie: 1, next: 57 });
    await expect(issueContingencyNfce(db, sale(), NOW)).rejects.toThrow(message);
    expect(await stored()).toEqual({ next: { serie: 1, next: 57 }, events: [] });
  });

  it("a batch that fails leaves neither the number nor the event, and passes the database error on", async () => {
    await storeKit({}, { serie: 1, next: 57 });
    await db.execute("CREATE TRIGGER outbox_recusa BEFORE INSERT ON outbox BEGIN SELECT RAISE(ABORT, 'outbox recusou'); END");
    await expect(issueContingencyNfce(db, sampleSale(), NOW)).rejects.toMatch("outbox recusou");
    expect(await stored()).toEqual({ next: { serie: 1, next: 57 }, events: [] });
    await db.execute("DROP TRIGGER outbox_recusa");
    expect((await issueContingencyNfce(db, sampleSale(), NOW))!.numero).toBe(57);
  });

  it("keeps the kit's secrets out of the event, the result and the failure texts", async () => {
    await storeKit({ environment: "homologacao" });
    const nfce = await issueContingencyNfce(db, sampleSale(), NOW);
    const { events } = await stored();
    const secrets = [signer.privateKeyPkcs8.slice(20, 60), "CSC-SECRETO-0123456789"];
    for (const text of [JSON.stringify(events), JSON.stringify(nfce)]) {
      for (const secret of secrets) expect(text).not.toContain(secret);
    }

    await db.execute("UPDATE kv SET value = ? WHERE key = 'contingency_kit'", ['{"cscToken":"CSC-SECRETO-0123456789", broken']);
    const unreadable = await issueContingencyNfce(db, sampleSale(), NOW).catch((error: Error) => error.message);
    expect(unreadable).toBe("Kit de contingência ilegível");
  });

  it("the receipt's fiscal outcome takes the environment of the kit that signed the document", async () => {
    await storeKit({ environment: "homologacao" });
    const nfce = (await issueContingencyNfce(db, sampleSale(), NOW))!;
    expect(contingencyNfceResult(nfce)).toEqual({
      status: "contingencia",
      serie: 1,
      numero: 1,
      chave: nfce.chave,
      protocolo: null,
      consultaUrl: "https://www.homologacao.nfce.fazenda.sp.gov.br/consulta",
      qrCodeUrl: nfce.qrCodeUrl,
      environment: "homologacao",
    });
    expect(contingencyIssuedMessage(nfce)).toBe("NFC-e 1 emitida em contingência: será transmitida quando a internet voltar");
    expect(contingencyFailedMessage(new Error("Venda sem itens"))).toBe("NFC-e não emitida em contingência: Venda sem itens");
  });
});

describe("parseContingencyKit", () => {
  it("names the fields a kit lacks, never their values", () => {
    const kit = { ...testKit(signer), cscId: "abc", endereco: { ...testKit(signer).endereco, cMun: "" }, ie: "" };
    expect(() => parseContingencyKit(JSON.stringify(kit))).toThrow("Kit de contingência incompleto: ie, endereco.cMun, cscId");
    expect(() => parseContingencyKit("[]")).toThrow("Kit de contingência ilegível");
  });

  it("takes CNPJ, IE and CEP with their punctuation, and a numeric CSC id", () => {
    const kit = testKit(signer, { cnpj: "12.345.678/0001-95", ie: "123.456.789.012", cscId: 7 });
    const parsed = parseContingencyKit(JSON.stringify({ ...kit, endereco: { ...kit.endereco, cep: "01001-000" } }));
    expect(parsed).toMatchObject({ cnpj: "12345678000195", ie: "123456789012", cscId: "7", endereco: { cep: "01001000" } });
  });
});

describe("drawCnf", () => {
  it("draws again when the code equals the number or is one digit repeated", () => {
    // randomBelow answers 0 .. bound - 1; the code is that plus 1.
    const draws = [56, 11111110, 99999997];
    const randomBelow = (bound: number) => {
      expect(bound).toBe(99_999_998);
      return draws.shift()!;
    };
    expect(drawCnf(57, randomBelow)).toBe(99_999_998);
    expect(draws).toEqual([]);
    expect(drawCnf(57, () => 41)).toBe(42);
  });

  it("draws from 1 to 99,999,998 with the platform's random source", () => {
    for (let i = 0; i < 50; i++) {
      const cNF = drawCnf(1);
      expect(cNF).toBeGreaterThanOrEqual(1);
      expect(cNF).toBeLessThanOrEqual(99_999_998);
    }
  });
});
