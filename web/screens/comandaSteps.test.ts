import { afterEach, describe, expect, it, vi } from "vitest";
import { kvGet, kvKeys } from "../data/kv";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";
import { listComandas, readComanda } from "../domain/comandas";
import { loadCurrentSale, type Sale, type SaleLine } from "../domain/sale";
import { buildKitchenTicket, type KitchenOrder } from "../devices/printing/kitchenTicket";
import { readEscPos } from "../devices/printing/testing/escposReader";
import type { CloudContext } from "../sync/apiFetch";
import { comandasApi } from "../sync/comandasApi";
import { pairTerminal } from "../sync/pairing";
import { pairedHarness, type Harness } from "../sync/testing/cloudHarness";
import { NO_CONNECTION_TEXT, comandaSteps, type ComandaStepsOptions } from "./comandaSteps";

const cancelled = { reason: "erro", by: "op-1", authorizedBy: "op-1", at: 1 };
const line = (lineId: string, productId: string, name: string, totalCents: number, extra: Partial<SaleLine> = {}): SaleLine => ({
  lineId,
  productId,
  name,
  unit: "UN",
  unitPriceCents: totalCents,
  quantity: 1,
  totalCents,
  ...extra,
});
const sale = (id: string, lines: SaleLine[], extra: Partial<Sale> = {}): Sale => ({ id, lines, selected: null, ...extra });

function options(db: NodeLocalDb, s: Sale, extra: Partial<ComandaStepsOptions> = {}) {
  const done: { sale: Sale; text: string }[] = [];
  const opts: ComandaStepsOptions = {
    modo: "caixa",
    db,
    sale: s,
    operatorId: "op-operador",
    operatorName: "Caio Lima",
    terminalId: "t-1",
    storeId: "st-1",
    taxaServicoPct: 0,
    imprimePedidos: false,
    onDone: (next, text) => done.push({ sale: next, text }),
    ...extra,
  };
  return { steps: comandaSteps(opts), done };
}

describe("local comanda steps", () => {
  let db: NodeLocalDb;
  afterEach(() => db?.close());

  async function withProducts() {
    db = await openTestDb();
    await db.batch([
      { sql: "INSERT INTO category (id, name, setor) VALUES ('lanches', 'Lanches', 'cozinha'), ('bebidas', 'Bebidas', 'bar')" },
      ...[
        ["prd-burguer", "lanches"],
        ["prd-fritas", "lanches"],
        ["prd-suco", "bebidas"],
      ].map(([id, cat]) => ({
        sql: "INSERT INTO product (id, name, name_search, price_cents, unit, category_id, active, updated_at) VALUES (?, ?, ?, 1, 'UN', ?, 1, 1)",
        params: [id, id, id, cat],
      })),
    ]);
  }

  it("prints a kitchen ticket per sector of a launch with exactly the launched items, whatever sectors the terminal lists for shared comandas", async () => {
    await withProducts();
    const printed: KitchenOrder[] = [];
    const s = sale("s1", [
      line("a", "prd-burguer", "X-Burguer", 2490, { quantity: 2, totalCents: 4980 }),
      line("b", "prd-suco", "Suco de laranja", 990),
      line("c", "prd-fritas", "Fritas", 1500, { cancelled }),
      line("d", "prd-fritas", "Fritas", 1500),
    ]);
    const { steps, done } = options(db, s, { imprimePedidos: true, printKitchen: async (order) => void printed.push(order), now: () => 1000 });
    expect(await steps.onLaunch(12)).toBeNull();
    expect(done).toEqual([{ sale: await loadCurrentSale(db, "sale-fresh"), text: "Lançado na comanda 12: R$\u00a074,70 · comanda em R$\u00a074,70" }]);
    await vi.waitFor(() => expect(printed).toHaveLength(2));
    const tickets = printed.map((order) => readEscPos(buildKitchenTicket(order)).transcript);
    expect(tickets.map((transcript) => transcript.filter((text) => /^\d+x /.test(text)))).toEqual([["2x X-Burguer", "1x Fritas"], ["1x Suco de laranja"]]);
    expect(tickets[0]).toContain("COZINHA");
    expect(tickets[1]).toContain("BAR");
    expect(tickets[0]).toContain("COMANDA 12");
  });

  it("tells when the kitchen ticket could not be printed, the launch kept", async () => {
    await withProducts();
    const notices: string[] = [];
    const { steps } = options(db, sale("s1", [line("a", "prd-burguer", "X-Burguer", 2490)]), {
      imprimePedidos: true,
      printKitchen: () => Promise.reject(new Error("sem papel")),
      onNotice: (text) => notices.push(text),
    });
    expect(await steps.onLaunch(3)).toBeNull();
    await vi.waitFor(() => expect(notices).toEqual(["Pedido lançado, mas a impressora não respondeu"]));
    expect(await listComandas(db)).toMatchObject([{ numero: 3, itens: 1 }]);
  });

  it("takes a comanda with the service fee in one write and words the steps' results and refusals", async () => {
    db = await openTestDb();
    await options(db, sale("s1", [line("a", "p1", "Pão", 1000), line("b", "p2", "Café", 500)])).steps.onLaunch(7);
    const taking = options(db, sale("s2", []), { taxaServicoPct: 10 });
    expect(await taking.steps.onTake(7)).toBeNull();
    expect(taking.done[0].text).toBe("Comanda 7 no caixa com 10% de serviço: F9 para cobrar");
    expect(taking.done[0].sale).toMatchObject({ comanda: 7, serviceFee: { pct: 10 }, selected: "b" });
    expect(await loadCurrentSale(db, "sale-fresh")).toEqual(taking.done[0].sale);
    expect(await taking.steps.onTake(7)).toBe("Comanda 7 não está aberta");
    await options(db, sale("s3", [line("y", "p1", "Pão", 1)])).steps.onLaunch(8);
    expect(await options(db, sale("s4", [line("x", "p1", "Pão", 1)], { comanda: 7 })).steps.onTake(8)).toBe("A venda já é da comanda 7");
  });
});

describe("shared comanda steps against the development cloud over HTTP", () => {
  let h: Harness;
  const extraDbs: NodeLocalDb[] = [];
  afterEach(async () => {
    for (const db of extraDbs.splice(0)) db.close();
    await h?.close();
  });

  async function secondRegister(): Promise<CloudContext> {
    const db = await openTestDb();
    extraDbs.push(db);
    const context = { db, fetch: h.context.fetch };
    await pairTerminal({ ...context, serverUrl: h.baseUrl, code: h.cloud.pairingCode });
    return context;
  }

  const shared = (context: CloudContext, s: Sale, extra: Partial<ComandaStepsOptions> = {}) =>
    options(context.db as NodeLocalDb, s, { modo: "compartilhada", cloud: context, ...extra });

  it("two registers launching into one comanda at once lose no item", async () => {
    h = await pairedHarness("http");
    const other = await secondRegister();
    const first = shared(h.context, sale("s1", [line("a", "prd-x-burguer", "X-Burguer", 2490)]));
    const second = shared(other, sale("s2", [line("b", "prd-suco-laranja", "Suco", 990), line("c", "prd-suco-laranja", "Suco", 990)]));
    expect(await Promise.all([first.steps.onLaunch(5), second.steps.onLaunch(5)])).toEqual([null, null]);
    const comanda = await comandasApi.abrir(h.context, 5);
    expect(comanda?.lines.map((l) => l.lineId).sort()).toEqual(["a", "b", "c"]);
    expect(comanda?.totalCents).toBe(4470);
    expect(first.done[0].text).toMatch(/^Lançado na comanda 5: R\$\u00a024,90 · comanda em R\$\u00a0(24,90|44,70)$/);
    expect((await loadCurrentSale(h.db, "sale-fresh")).lines).toEqual([]);
  });

  it("a launch repeated after its answer was lost lands its lines once", async () => {
    h = await pairedHarness("http");
    let lose = true;
    const lossy: CloudContext = {
      db: h.db,
      fetch: async (input, init) => {
        const answer = await h.context.fetch(input, init);
        if (lose && init?.method === "POST") {
          lose = false;
          throw new DOMException("The operation timed out.", "TimeoutError");
        }
        return answer;
      },
    };
    const s = sale("s1", [line("a", "prd-x-burguer", "X-Burguer", 2490)]);
    const launching = shared(lossy, s);
    expect(await launching.steps.onLaunch(4)).toBe(NO_CONNECTION_TEXT);
    expect(await launching.steps.onLaunch(4)).toBeNull();
    expect((await comandasApi.abrir(h.context, 4))?.lines.map((l) => l.lineId)).toEqual(["a"]);
  });

  it("taking a comanda twice, from two registers or by a retry after a lost answer, moves its items into one sale", async () => {
    h = await pairedHarness("http");
    const other = await secondRegister();
    await shared(h.context, sale("s0", [line("a", "prd-x-burguer", "X-Burguer", 2490), line("b", "prd-suco-laranja", "Suco", 990)])).steps.onLaunch(9);

    // The first register's answer is lost on the way back; it tries again.
    let lose = true;
    const lossy: CloudContext = {
      db: h.db,
      fetch: async (input, init) => {
        const answer = await h.context.fetch(input, init);
        if (lose && init?.method === "POST") {
          lose = false;
          throw new DOMException("The operation timed out.", "TimeoutError");
        }
        return answer;
      },
    };
    const current = sale("s1", [line("x", "prd-x-burguer", "X-Burguer", 2490)]);
    const taking = shared(lossy, current);
    expect(await taking.steps.onTake(9)).toBe(NO_CONNECTION_TEXT);
    expect(await loadCurrentSale(h.db, "sale-fresh")).not.toMatchObject({ comanda: 9 });
    const otherTaking = shared(other, sale("s2", []));
    expect(await otherTaking.steps.onTake(9)).toBe("Comanda 9 não está aberta");
    expect(await taking.steps.onTake(9)).toBeNull();
    expect(taking.done[0].sale.lines.map((l) => l.lineId)).toEqual(["x", "a", "b"]);
    expect(await loadCurrentSale(h.db, "sale-fresh")).toEqual(taking.done[0].sale);

    // Pressed again with the sale that already holds the comanda: the same lines, not twice.
    const again = shared(h.context, taking.done[0].sale);
    expect(await again.steps.onTake(9)).toBeNull();
    expect(again.done[0].sale.lines.map((l) => l.lineId)).toEqual(["x", "a", "b"]);
    expect(otherTaking.done).toEqual([]);
    await expect(comandasApi.abrir(h.context, 9)).resolves.toBeNull();
  });

  it("an unreachable cloud shows the no-connection text and changes nothing here", async () => {
    h = await pairedHarness("http");
    await h.db.execute("UPDATE kv SET value = ? WHERE key = ?", ["http://127.0.0.1:9", kvKeys.serverUrl]);
    const s = sale("s1", [line("a", "prd-x-burguer", "X-Burguer", 2490)]);
    const before = await kvGet(h.db, kvKeys.currentSale);
    const { steps, done } = shared(h.context, s);
    expect(await steps.onLaunch(5)).toBe(NO_CONNECTION_TEXT);
    expect(await steps.onTake(5)).toBe(NO_CONNECTION_TEXT);
    expect(await steps.onTransfer(5, 6, null)).toBe(NO_CONNECTION_TEXT);
    await expect(steps.listar()).rejects.toThrow();
    expect(done).toEqual([]);
    expect(await kvGet(h.db, kvKeys.currentSale)).toBe(before);
    expect(await readComanda(h.db, 5)).toBeNull();
  });

  it("words a refusal of the cloud with its text and an unpaired register as such", async () => {
    h = await pairedHarness("http");
    const { steps } = shared(h.context, sale("s1", []));
    expect(await steps.onTransfer(5, 6, null)).toBe("Comanda 5 não está aberta");
    const unpaired = await openTestDb();
    extraDbs.push(unpaired);
    expect(await shared({ db: unpaired, fetch: h.context.fetch }, sale("s1", [])).steps.onTake(5)).toBe("Caixa não pareado");
  });
});
