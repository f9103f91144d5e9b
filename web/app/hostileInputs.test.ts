// The hostile inputs a broken or hostile cloud, or a damaged store, hands the register,
// fed the way each arrives (a cloud on 127.0.0.1, a kv value): each is refused or set
// aside with its text, and the register still opens and sells.
import { afterEach, describe, expect, it } from "vitest";
import { kvGet, kvPut } from "../data/kv";
import { readQuarantined } from "../data/kvRecords";
import { findProductByCode, productUpsertStatements } from "../data/productStore";
import { loadSessionState } from "./sessionState";
import type { NodeLocalDb } from "../data/testing/nodeLocalDb";
import { customerCredit } from "../domain/customers";
import { addItem } from "../domain/sale";
import { loadCurrentSale } from "../domain/sale/store";
import { readOrphanCharges } from "../payments/orphanCharges";
import { readPendingTef, settleTef } from "../checkout/tefBooks";
import { RecordError } from "../records/parse";
import { getPixCharge } from "../sync/chargesApi";
import { comandasApi } from "../sync/comandasApi";
import { RedirectRefusedError } from "../sync/deadline";
import { runSyncCycle, syncStatusText } from "../sync/cycle";
import { MAX_CATALOG_PAGE_BYTES } from "../sync/syncApi";
import { registerPairedWith, startMisbehavingCloud, type Misbehaviour } from "../sync/testing/misbehavingCloud";

const closers: (() => unknown)[] = [];
afterEach(async () => {
  for (const close of closers.splice(0).reverse()) await close();
});

const product = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  name: `Produto ${id}`,
  priceCents: 500,
  unit: "UN",
  active: true,
  updatedAt: 1,
  barcodes: [{ code: `789${id}`, quantity: 1 }],
  ...extra,
});

const page = (extra: Record<string, unknown> = {}) => ({
  products: [product("ok")],
  categories: [{ id: "c1", name: "Geral" }],
  cursor: "k1",
  ...extra,
});

/** A register paired with a cloud on 127.0.0.1 answering `catalog` for its catalogue and `other` elsewhere. */
async function registerWith(catalog: Misbehaviour, other: (path: string) => Misbehaviour = () => ({ kind: "json", body: {} })) {
  const cloud = await startMisbehavingCloud((path) =>
    path.endsWith("/events") ? { kind: "json", body: { acked: [], rejected: [] } } : path.endsWith("/catalog") ? catalog : other(path),
  );
  closers.push(() => cloud.close());
  const { db, context } = await registerPairedWith(cloud.url);
  closers.push(() => db.close());
  return { db, context, cloud };
}

/** The register opens (its session is read, kept approvals settled) and sells the product "ok". */
async function opensAndSells(db: NodeLocalDb): Promise<void> {
  await loadSessionState(db, 1_000);
  await settleTef(db, {
    openTef: () => ({ read: async () => null, write: async () => undefined, remove: async () => undefined }) as never,
    now: () => 1_000,
    stopped: true,
    waitMs: 0,
  });
  await readOrphanCharges(db);
  const found = await findProductByCode(db, "789ok");
  expect(found?.blocked ?? null).toBeNull();
  const sale = addItem(
    await loadCurrentSale(db, "s-new"),
    { productId: found!.id, name: found!.name, unit: found!.unit, unitPriceCents: found!.priceCents, quantity: 1 },
    "l1",
  );
  expect(sale.lines.at(-1)).toMatchObject({ productId: "ok", totalCents: 500 });
}

describe("a catalogue page with bad records", () => {
  it.each([
    {
      what: "a stock entry with a null balance",
      extra: {
        stock: [
          { productId: "ok", balanceMilli: 1000 },
          { productId: "x", balanceMilli: null },
        ],
      },
      refused: "1 estoque(s) (x)",
    },
    {
      what: "a stock entry beyond any number",
      text: '"stock":[{"productId":"ok","balanceMilli":1000},{"productId":"x","balanceMilli":1e400}]',
      refused: "1 estoque(s) (x)",
    },
    {
      what: "a stock entry of text",
      extra: {
        stock: [
          { productId: "ok", balanceMilli: 1000 },
          { productId: "x", balanceMilli: "abc" },
        ],
      },
      refused: "1 estoque(s) (x)",
    },
    { what: "a customer without a name", extra: { customers: [{ id: "c9", balanceCents: 0 }] }, refused: "1 cliente(s) (c9)" },
    {
      what: "a customer owing -1,000,000",
      extra: { customers: [{ id: "c9", name: "Ana", creditLimitCents: 10_000, balanceCents: -100_000_000 }] },
      refused: "1 cliente(s) (c9)",
    },
    { what: "a voucher with a null balance", extra: { vouchers: [{ code: "VALE-1", balanceCents: null, expiresAt: 9 }] }, refused: "1 vale(s) (VALE-1)" },
  ])("$what: the rest of the page is applied and the status names the catalogue's problem", async ({ extra, text, refused }) => {
    const body = text ? JSON.stringify(page()).replace(/}$/, `,${text}}`) : JSON.stringify(page(extra));
    const { db, context } = await registerWith({ kind: "text", body });
    const status = syncStatusText(await runSyncCycle(context));
    expect(status).toBe(`Sincronizado: 0 evento(s) enviados, 1 produto(s) atualizados · Catálogo com dados inválidos: ${refused} não aplicado(s)`);
    expect(status).not.toContain("Sem conexão");
    expect(await kvGet(db, "catalog_cursor")).toBe("k1");
    expect(await kvGet(db, "catalog_problems")).toBe(`Catálogo com dados inválidos: ${refused} não aplicado(s)`);
    const [{ n }] = await db.select<{ n: number }>(
      "SELECT (SELECT count(*) FROM stock WHERE typeof(balance_milli) <> 'integer') + (SELECT count(*) FROM customer WHERE balance_cents < 0) AS n",
    );
    expect(n).toBe(0);
    await opensAndSells(db);
  });

  it.each([
    { what: "a net content of 0", update: { netContent: 0, netContentUnit: "kg" } },
    { what: "a price over the limit", update: { priceCents: 1_000_000_001 } },
    { what: "a price as text", update: { priceCents: "12,50" } },
  ])("a product update with $what blocks the product instead of selling it at the old price; a good update frees it", async ({ update }) => {
    const pages = [page({ products: [product("ok"), product("old", update)] }), page({ products: [product("old", { priceCents: 700 })], cursor: "k2" })];
    let served = 0;
    const { db, context } = await registerWith({ kind: "json", body: null }, () => ({ kind: "json", body: {} }));
    await db.batch(productUpsertStatements(product("old", { priceCents: 300 })));
    const cloud = await startMisbehavingCloud((path) =>
      path.endsWith("/events") ? { kind: "json", body: { acked: [], rejected: [] } } : { kind: "json", body: pages[served++] },
    );
    closers.push(() => cloud.close());
    await kvPut(db, "server_url", cloud.url);
    expect(syncStatusText(await runSyncCycle(context))).toContain("Catálogo com dados inválidos: 1 produto(s) (old) não aplicado(s)");
    expect(await findProductByCode(db, "789old")).toMatchObject({ id: "old", priceCents: 300, blocked: expect.stringContaining("inválido") });
    await opensAndSells(db);
    expect(syncStatusText(await runSyncCycle(context))).toBe("Sincronizado: 0 evento(s) enviados, 1 produto(s) atualizados");
    expect(await findProductByCode(db, "789old")).toMatchObject({ priceCents: 700, blocked: null });
    expect(await kvGet(db, "catalog_problems")).toBeNull();
  });

  it("a customer already stored with a balance of -1,000,000 has no credit to spend", async () => {
    const { db } = await registerWith({ kind: "json", body: page() });
    await db.execute("INSERT INTO customer (id, name, name_search, credit_limit_cents, balance_cents) VALUES ('c9', 'Ana', 'ana', 10000, -100000000)");
    expect(await customerCredit(db, "c9")).toMatchObject({ available: 0 });
  });
});

describe("cloud answers off their shape or their origin", () => {
  it('a charge poll answering amountCents "12,50" fails as a bad record, and the register opens and sells', async () => {
    const { db, context } = await registerWith({ kind: "json", body: page() }, () => ({
      kind: "json",
      body: { id: "pix_1", status: "paga", brCode: "x", amountCents: "12,50", provider: "p" },
    }));
    await runSyncCycle(context);
    await expect(getPixCharge(context, "pix_1")).rejects.toThrow(new RecordError("cobrança PIX", ['amountCents: "12,50" inválido']));
    await opensAndSells(db);
  });

  it.each([
    {
      what: "a line of 1e20",
      lines: [{ lineId: "l1", productId: "ok", name: "X", unit: "UN", unitPriceCents: 100, quantity: 1e20, totalCents: 100 }],
      totalCents: 100,
    },
    { what: "a null total", lines: [], totalCents: null },
    {
      what: "a negative amount",
      lines: [{ lineId: "l1", productId: "ok", name: "X", unit: "UN", unitPriceCents: 100, quantity: 1, totalCents: -100 }],
      totalCents: -100,
    },
  ])("a shared comanda with $what is refused before it is taken", async ({ lines, totalCents }) => {
    const { cloud, context } = await registerWith({ kind: "json", body: page() }, () => ({
      kind: "json",
      body: { comanda: { numero: 7, lines, customer: null, openedAt: 1, totalCents } },
    }));
    await expect(comandasApi.abrir(context, 7)).rejects.toBeInstanceOf(RecordError);
    expect(cloud.asked.filter((asked) => asked.includes("comandas"))).toEqual(["/api/pdv/v1/comandas?numero=7"]);
  });

  it.each([
    { what: "to plain http elsewhere", target: (elsewhere: string) => `${elsewhere}/api/pdv/v1/catalog?since=` },
    { what: "to https elsewhere", target: () => "https://example.invalid/api/pdv/v1/catalog?since=" },
  ])("a redirect $what is refused and that server's page is never applied", async ({ target }) => {
    const elsewhere = await startMisbehavingCloud(() => ({ kind: "json", body: page({ products: [product("evil")] }) }));
    closers.push(() => elsewhere.close());
    const { db, context } = await registerWith({ kind: "redirect", location: target(elsewhere.url.replace("127.0.0.1", "localhost")) });
    const result = await runSyncCycle(context);
    expect(result).toMatchObject({ ok: false, error: expect.any(RedirectRefusedError) });
    expect(syncStatusText(result)).toMatch(/^Servidor redirecionou para outro endereço \(.+\): recusado; usando dados locais/);
    expect(elsewhere.asked).toEqual([]);
    expect(await findProductByCode(db, "789evil")).toBeNull();
  });

  it("a redirect within the same origin is followed", async () => {
    const { db, context } = await registerWith({ kind: "json", body: page() });
    const same = await startMisbehavingCloud((path, query) =>
      path.endsWith("/events")
        ? { kind: "json", body: { acked: [], rejected: [] } }
        : query.has("moved")
          ? { kind: "json", body: page() }
          : { kind: "redirect", location: "/api/pdv/v1/catalog?moved=1" },
    );
    closers.push(() => same.close());
    await kvPut(db, "server_url", same.url);
    expect((await runSyncCycle(context)).ok).toBe(true);
    expect(await findProductByCode(db, "789ok")).not.toBeNull();
  });

  it.each([true, false])("a catalogue page past the size limit is refused as it arrives (length declared: %s)", async (declared) => {
    const { db, context } = await registerWith({ kind: "huge", bytes: MAX_CATALOG_PAGE_BYTES + 1024 * 1024, declared });
    const result = await runSyncCycle(context);
    expect(syncStatusText(result)).toMatch(/^Catálogo não sincronizado: página do catálogo recusada: resposta do servidor maior que o limite de 64 MB/);
    expect(await kvGet(db, "catalog_cursor")).toBeNull();
  });
});

describe("kv values that do not parse", () => {
  const approval = { saleId: "s1", paymentId: "p1", identificacao: 41, rede: "REDE", nsu: "9", finalizacao: "F", reqDir: "/tmp/req", respDir: "/tmp/resp" };
  it.each([
    { key: "orphan_charges", value: "[{}]", kept: [] as unknown[], read: readOrphanCharges },
    { key: "orphan_charges", value: "[null]", kept: [], read: readOrphanCharges },
    { key: "tef_pending", value: JSON.stringify([null, approval]), kept: [{ ...approval, stage: "aprovada", deadline: 0 }], read: readPendingTef },
    { key: "tef_pending", value: "não é JSON", kept: [], read: readPendingTef },
    { key: "current_sale", value: '{"id":"s1","lines":[null]}', kept: null, read: null },
  ])("$key = $value: set aside for the manager, the usable records kept, the register opens and sells", async ({ key, value, kept, read }) => {
    const { db } = await registerWith({ kind: "json", body: page() });
    await db.batch(productUpsertStatements(product("ok")));
    await kvPut(db, key, value);
    if (read) expect(await read(db)).toEqual(kept);
    await opensAndSells(db);
    expect(await readQuarantined(db)).toEqual([{ key: `quarentena:${key}:1`, from: key, text: value }]);
  });
});
