// Paying and finishing sales in the real host under Xvfb, each method against its peer:
// cash with change (drawer pulse and receipt on a loopback TCP printer), a manual PIX
// after the gateway failed, a gateway PIX paid through the development cloud's control
// API, TEF Dial against a stand-in manager on real folders (approving, declining, never
// answering), the cloud card terminal approving and declining, crediário, and a split of
// voucher, PIX and cash. Every finished sale has its record, its sale.completed event,
// its NFC-e (authorised by the cloud, or pending once the cloud is stopped) and receipt.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import type { WebDriver } from "selenium-webdriver";
import { startFakeManager, type FakeManager, type ManagerOptions } from "../../web/devices/fakeTefManager.testkit";
import { readEscPos } from "../../web/devices/printing/testing/escposReader";
import { startDevCloudProcess, type DevCloudProcess } from "./devcloudProcess";
import { openSession, preparePage, startEnvironment, waitFor, type Environment } from "./harness";
import { VOUCHER } from "./payment-codes";
import { callPayment, mountSale, startPrinter, type PaymentView, type Printer } from "./payment-steps";
import { eanOf } from "./sale-codes";

const NBSP = "\u00a0";
const brl = (text: string) => `R$${NBSP}${text}`;

interface Books {
  sales: Array<{ id: string; status: string; payments: Array<Record<string, any>> }>;
  events: Array<{ type: string; saleId: string | null }>;
  movements: Array<{ type: string; amount: number }>;
  current: { id: string; lines: number; payments: number; customer: string | null } | null;
  voucher: number | null;
}

describe("paying and finishing sales in the real host", { timeout: 240000 }, () => {
  let environment: Environment;
  let driver: WebDriver | undefined;
  let cloud: DevCloudProcess;
  let printer: Printer;
  let folder: string;
  let manager: FakeManager | null = null;
  const folders = () => ({ reqDir: join(folder, "req"), respDir: join(folder, "resp") });

  const view = async () => (await callPayment(driver!, "view")) as PaymentView;
  const books = async () => (await callPayment(driver!, "books")) as Books;
  const until = async (what: string, test: (v: PaymentView) => boolean, ms = 15000) => {
    let last: PaymentView | undefined;
    try {
      return await waitFor(what, async () => {
        last = await view();
        return test(last) ? last : undefined;
      }, ms);
    } catch (error) {
      throw new Error(`${String(error)}; the screen: ${JSON.stringify(last)}`);
    }
  };
  const keys = (...names: string[]) => environment.x("xdotool", "key", "--delay", "60", ...names);
  const type = (text: string) => environment.x("xdotool", "type", "--delay", "30", text);
  const scan = (code: string) => environment.x("xdotool", "type", "--delay", "4", code + "\r");

  async function startManager(options: ManagerOptions): Promise<FakeManager> {
    await manager?.stop();
    manager = startFakeManager(folders(), options);
    return manager;
  }

  /** Scans the products (then `more` codes), opens the payment screen and waits for its method list. */
  async function saleOf(products: number[], ...more: string[]): Promise<void> {
    // A burst typed while the focus is still on its way back to the code field would lose its first keys.
    await until("an empty sale with the code field focused", (v) => v.dialog === null && v.rows === 0 && v.focused === "code");
    for (const [k, product] of products.entries()) {
      await until("the code field focused", (v) => v.focused === "code");
      scan(eanOf(product));
      await until(`line ${k + 1}`, (v) => v.rows === k + 1);
    }
    for (const code of more) {
      await until("the code field focused", (v) => v.focused === "code");
      scan(code);
      await waitFor(`the customer of ${code}`, async () => ((await books()).current?.customer ? true : undefined));
    }
    keys("F9");
    await until("the payment screen", (v) => v.dialog === "Pagamento" && v.pay === "formas");
  }

  /** "Finalizar venda" with Enter; answers the recorded sale, its receipt and the books. */
  async function finish(): Promise<{ record: Books["sales"][number]; receipt: string[]; books: Books; job: Buffer | null }> {
    const before = (await books()).sales.length;
    const jobs = printer.jobs.length;
    await until("nothing missing", (v) => v.text.includes("Troco") && v.pay === "formas");
    keys("Return");
    await until("the next sale", (v) => v.dialog === null && v.rows === 0);
    const after = await waitFor("the record", async () => {
      const b = await books();
      return b.sales.length === before + 1 ? b : undefined;
    });
    const record = after.sales.at(-1)!;
    const job = await waitFor("the receipt", () => (printer.jobs.length > jobs ? printer.jobs.at(-1)! : undefined), 20000).catch(() => null);
    assert.ok(after.events.some((e) => e.type === "sale.completed" && e.saleId === record.id), "the sale.completed event is in the outbox");
    assert.notEqual(after.current?.id, record.id, "the recorded sale is no longer the open one");
    return { record, receipt: job ? readEscPos(job).lines : [], books: after, job };
  }

  const authorised = (receipt: string[]) => {
    assert.ok(receipt.some((line) => /NFC-e nº \d{9} Série/.test(line)), receipt.join("\n"));
    assert.ok(receipt.some((line) => line.includes("Protocolo de autorização")), receipt.join("\n"));
  };

  before(async () => {
    folder = mkdtempSync(join(tmpdir(), "varu-pay-e2e-"));
    environment = await startEnvironment();
    cloud = await startDevCloudProcess(environment.env, { products: 20, pageSize: 1000 });
    printer = await startPrinter();
    driver = await openSession(environment);
    await preparePage(driver, environment);
    const { pairingCode } = await cloud.get<{ pairingCode: string }>("/__devcloud/state");
    await mountSale(driver, environment, { serverUrl: cloud.url, code: pairingCode, printerPort: printer.port, tef: { ...folders(), timeoutMs: 3000 } });
    await startManager({ mode: "atomico" });
  });

  after(async () => {
    await manager?.stop();
    await driver?.quit().catch(() => undefined);
    printer?.server.close();
    await cloud?.stop();
    await environment?.stop();
    rmSync(folder, { recursive: true, force: true });
  });

  it("cash with change: the drawer opens with the authorised receipt", async () => {
    await saleOf([1]); // R$ 11,00
    keys("1");
    await until("the cash amount", (v) => v.pay === "valor" && v.focused === "valor");
    type("20,00");
    keys("Return");
    await until("the change", (v) => v.text.includes("Troco") && v.text.includes(brl("9,00")));
    const { record, receipt, books, job } = await finish();
    assert.deepEqual(record.payments.map((p) => [p.method, p.amountCents]), [["dinheiro", 2000]]);
    assert.ok(job && readEscPos(job).transcript.some((entry) => entry.startsWith("[drawer")), "the receipt opens the drawer");
    authorised(receipt);
    assert.deepEqual(books.movements.at(-1), { type: "venda_dinheiro", amount: 1100 });
  });

  it("manual PIX confirmed by the operator after the gateway could not charge", async () => {
    await cloud.control({ action: "override", path: "/api/pdv/v1/pix", method: "POST", status: 503, body: { error: "fora" }, times: 1 });
    await saleOf([2]); // R$ 12,00
    keys("2");
    await until("the PIX amount", (v) => v.pay === "valor");
    keys("Return");
    const manual = await until("the manual PIX", (v) => v.pay === "pixqr");
    assert.equal(manual.alert, "PIX integrado indisponível: usando o PIX manual");
    await until("the confirm button", (v) => v.focused.startsWith("Cliente pagou"));
    keys("Return");
    const { record, receipt } = await finish();
    assert.equal(record.payments[0].method, "pix");
    assert.equal(record.payments[0].pix.status, "pendente_conferencia");
    authorised(receipt);
  });

  it("gateway PIX paid through the cloud's control API", async () => {
    await cloud.control({ action: "pix", script: { outcome: null } });
    await saleOf([3]); // R$ 13,00
    keys("2");
    await until("the PIX amount", (v) => v.pay === "valor");
    keys("Return");
    await until("the gateway charge", (v) => v.pay === "pixgw" && v.text.includes("Aguardando o pagamento do cliente…"));
    await cloud.control({ action: "pix", script: { outcome: "paga", afterPolls: 0 } });
    const { record, receipt } = await finish();
    assert.equal(record.payments[0].pix.status, "confirmado");
    assert.equal(record.payments[0].pix.keyId, "gateway");
    assert.match(record.payments[0].pix.e2eId, /^E\d+/);
    authorised(receipt);
  });

  it("TEF Dial approves a debit card, confirmed once the sale is recorded", async () => {
    await startManager({ mode: "atomico", messages: ["INSIRA OU PASSE O CARTAO"] });
    await saleOf([4]); // R$ 14,00
    keys("3");
    await until("the debit amount", (v) => v.pay === "valor");
    keys("Return");
    await until("the PINPAD", (v) => v.pay === "pos" && v.text.includes("no PINPAD (TEF)"));
    await until("the card taken", (v) => v.pay === "formas", 20000);
    assert.deepEqual(manager!.taken.map((f) => f["000-000"]), ["CRT"]);
    const { record, receipt } = await finish();
    assert.deepEqual(record.payments.map((p) => [p.method, p.amountCents, p.card.pos.provider, p.card.nsu]), [["debito", 1400, "tef:REDE", "000123"]]);
    await waitFor("the confirmation", () => (manager!.taken.map((f) => f["000-000"]).join() === "CRT,CNF" ? true : undefined));
    authorised(receipt);
  });

  it("TEF declines, then never answers and the same card goes to the cloud terminal, which approves", async () => {
    await startManager({ mode: "atomico", answer: [["009-000", "5"], ["030-000", "TRANSACAO NEGADA"]] });
    await cloud.control({ action: "pos", script: { outcome: "aprovada", afterPolls: 1, brand: "Mastercard" } });
    await saleOf([5]); // R$ 15,00
    keys("3");
    await until("the debit amount", (v) => v.pay === "valor");
    keys("Return");
    await until("the refusal", (v) => v.pay === "formas" && v.alert === "Cartão recusado: TRANSACAO NEGADA", 20000);
    await startManager({ mode: "mudo" });
    keys("3");
    await until("the debit amount", (v) => v.pay === "valor");
    keys("Return");
    await until("the cloud terminal", (v) => v.pay === "pos" && v.alert === "O TEF não respondeu a tempo: confira o PINPAD. Passe na maquininha e escolha a bandeira", 20000);
    const { record, receipt } = await finish();
    assert.deepEqual(record.payments.map((p) => [p.method, p.card.brand, p.card.pos.provider]), [["debito", "Mastercard", "devcloud"]]);
    authorised(receipt);
  });

  it("the cloud terminal declines; crediário for the identified customer pays instead", async () => {
    await startManager({ mode: "parado" });
    await cloud.control({ action: "pos", script: { outcome: "recusada", afterPolls: 1, reason: "saldo insuficiente" } });
    await saleOf([6], "cli-bia234"); // the loyalty card, typed without Shift as a reader sends it // R$ 16,00
    keys("3");
    await until("the debit amount", (v) => v.pay === "valor");
    keys("Return");
    await until("the refusal", (v) => v.pay === "formas" && v.alert === "Cartão recusado: saldo insuficiente", 30000);
    keys("6");
    await until("the crediário amount", (v) => v.pay === "valor");
    keys("Return");
    await until("the instalments", (v) => v.pay === "crediario");
    keys("2");
    const { record, receipt } = await finish();
    assert.deepEqual(record.payments.map((p) => [p.method, p.amountCents, p.crediario.installments]), [["crediario", 1600, 2]]);
    authorised(receipt);
  });

  it("a split of voucher, gateway PIX and cash", async () => {
    await cloud.control({ action: "pix", script: { outcome: "paga", afterPolls: 1 } });
    await saleOf([10, 20]); // R$ 20,00 + R$ 30,00
    keys("7");
    await until("the voucher code", (v) => v.pay === "valecodigo");
    type(VOUCHER);
    keys("Return");
    await until("the voucher amount", (v) => v.pay === "valor");
    keys("Return");
    await until("the voucher taken", (v) => v.pay === "formas" && v.text.includes("Vale-troca"));
    keys("2");
    await until("the PIX amount", (v) => v.pay === "valor" && v.focused === "valor");
    type("20,00");
    keys("Return");
    await until("the PIX paid", (v) => v.pay === "formas" && v.text.includes("(confirmado)"), 20000);
    keys("1");
    await until("the cash amount", (v) => v.pay === "valor" && v.focused === "valor");
    keys("Return");
    const { record, receipt, books } = await finish();
    assert.deepEqual(record.payments.map((p) => [p.method, p.amountCents]), [["vale", 1500], ["pix", 2000], ["dinheiro", 1500]]);
    assert.equal(books.voucher, 0);
    authorised(receipt);
  });

  it("with the cloud stopped the NFC-e is left pending and the receipt still prints", async () => {
    await cloud.stop();
    await saleOf([7]); // R$ 17,00
    keys("1");
    await until("the cash amount", (v) => v.pay === "valor");
    keys("Return");
    const { record, receipt } = await finish();
    assert.equal(record.payments[0].method, "dinheiro");
    await until("the pending message", (v) => v.message.includes("Sem conexão: NFC-e pendente, será emitida quando a internet voltar"));
    assert.ok(!receipt.some((line) => line.includes("Protocolo de autorização")), receipt.join("\n"));
  });
});
