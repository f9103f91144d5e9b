// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DevCloud, devCloudFetch } from "../../../tools/devcloud";
import { kvGet, kvPut } from "../../data/kv";
import { loadSessionState } from "../../app/sessionState";
import { openCash } from "../../domain/cash";
import { setCurrentOperator } from "../../domain/operatorCurrent";
import type { Operator } from "../../records/operators";
import { saveCurrentSale } from "../../domain/sale/store";
import { makeLine, makeSale } from "../../domain/testing/saleBuilders";
import { quickPinHash } from "../../domain/testing/quickPinHash";
import { AppRoot, type AppRootProps } from "./AppRoot";
import type { SaleScreenProps } from "../rootSession";
import { SaleStandIn } from "../testing/SaleStandIn";
import { recordOrphanCharge } from "../../payments/orphanCharges";
import { brandThemeVariables } from "../../styles/brandTheme";
import { fakeUpdater, rootTestServices, SYNCED, type RootTestServices } from "../testing/rootServices";

const ana: Operator = { id: "op1", name: "Ana", role: "operador" };
let services: RootTestServices | undefined;

afterEach(() => {
  cleanup();
  services?.db.close();
  services = undefined;
});

async function start(overrides: Parameters<typeof rootTestServices>[0] = {}, props: Partial<AppRootProps> = {}) {
  services = await rootTestServices(overrides);
  render(<AppRoot services={services} saleScreen={SaleStandIn} {...props} />);
  return services;
}

/** A paired register with Ana logged in and the cash open: the sale screen shows. */
async function saleReady(overrides: Parameters<typeof rootTestServices>[0] = {}, props: Partial<AppRootProps> = {}, shown = "Caixa aberto") {
  return startRegister(await rootTestServices(overrides), props, shown);
}

/** Pairs, logs Ana in and opens the cash in the services' database, then shows the root. */
async function startRegister(s: RootTestServices, props: Partial<AppRootProps> = {}, shown = "Caixa aberto") {
  await s.db.batch([
    { sql: "INSERT INTO kv (key, value) VALUES ('terminal_id', 't1'), ('device_token', 'tok-secreto'), ('server_url', 'https://x')", params: [] },
    { sql: "INSERT INTO operator (id, name, role, pin_hash) VALUES ('op1', 'Ana', 'operador', 'x')", params: [] },
  ]);
  await setCurrentOperator(s.db, ana);
  await openCash(s.db, { terminalId: "t1", storeId: null }, ana, 0, Date.now());
  services = s;
  render(<AppRoot services={s} saleScreen={SaleStandIn} {...props} />);
  await screen.findByRole("heading", { name: shown });
  return s;
}

/** 03:00 local time: inside the default update window, where an open cash does not hold an install back. */
const insideWindow = () => new Date(2026, 11, 18, 3, 0).getTime();

const heading = () => screen.getByRole("heading").textContent;
const status = () => screen.getByRole("status").textContent;

describe("AppRoot", () => {
  it("settles what a stop left before the session is read, and shows the paid charges that reached no sale over the sale screen", async () => {
    const order: string[] = [];
    const s = await rootTestServices();
    const read = s.loadSessionState;
    s.settleAtStart = vi.fn(async () => void order.push("settle"));
    s.loadSessionState = vi.fn(async (db) => {
      order.push("session");
      return read(db);
    });
    await recordOrphanCharge(s.db, {
      chargeId: "pix_7",
      saleId: "0199a3b4-c5d6-7e8f",
      amountCents: 990,
      method: "pix",
      provider: "devcloud",
      why: "venda encerrada",
      operatorId: "op1",
      at: 1,
    });
    await startRegister(s);
    expect(s.settleAtStart).toHaveBeenCalledWith(s.db);
    expect(order[0]).toBe("settle");
    expect((await screen.findByRole("alert", { name: "Pagamentos sem venda" })).textContent).toContain(
      "PIX de R$\u00a09,90 foi pago, mas não entrou em nenhuma venda",
    );
  });

  it("starts unpaired on the pairing screen without synchronising, then pairs, synchronises and shows the login", async () => {
    const cloud = new DevCloud({ products: 5, pinIterations: 1000, pairingCode: "ABCD-2345" });
    let s: RootTestServices;
    const sync = vi.fn(async () => {
      await s.db.execute("INSERT OR REPLACE INTO operator (id, name, role, pin_hash) VALUES ('op1', 'Ana', 'operador', ?)", [await quickPinHash("1357")]);
      return "Sincronizado: 0 evento(s) enviados, 5 produto(s) atualizados";
    });
    s = await start({ fetch: devCloudFetch(cloud), synchronise: sync }, { syncIntervalMs: 40 });
    await screen.findByRole("heading", { name: "Parear este caixa" });
    await new Promise((settle) => setTimeout(settle, 120));
    expect(sync).not.toHaveBeenCalled();
    expect(s.resetBootHealth).toHaveBeenCalledWith(s.db, "1.0.10");

    const user = userEvent.setup();
    await user.type(screen.getByLabelText("Código de pareamento"), "ABCD-2345{Enter}");
    await screen.findByRole("heading", { name: "Entrar no caixa" }, { timeout: 5000 });
    // The cadence runs once paired.
    await waitFor(() => expect(sync.mock.calls.length).toBeGreaterThan(2));
    expect(document.body.textContent).not.toContain("ABCD-2345");

    await user.type(screen.getByLabelText("PIN do operador"), "1357{Enter}");
    await screen.findByRole("heading", { name: "Abrir caixa" });
    await user.type(screen.getByLabelText("Fundo de troco (R$)"), "100,00{Enter}");
    await screen.findByRole("heading", { name: "Caixa aberto" });
    expect((await s.db.select<{ n: number }>("SELECT COUNT(*) AS n FROM cash_session"))[0].n).toBe(1);

    await user.click(screen.getByRole("button", { name: "Trocar operador" }));
    await screen.findByRole("heading", { name: "Entrar no caixa" });
    expect(await kvGet(s.db, "operator")).toBe("");
  });

  it("after pairing, shows the catalogue's progress and the login as soon as the operators arrived, the catalogue going on", async () => {
    const cloud = new DevCloud({ products: 5, pinIterations: 1000, pairingCode: "ABCD-2345" });
    let s: RootTestServices;
    let release = () => {};
    const rest = new Promise<void>((done) => (release = done));
    const sync = vi.fn(async (context: Parameters<RootTestServices["synchronise"]>[0]) => {
      context.onProgress?.({ products: 5000, total: 100000, operators: false });
      await new Promise((settle) => setTimeout(settle, 50));
      await s.db.execute("INSERT OR REPLACE INTO operator (id, name, role, pin_hash) VALUES ('op1', 'Ana', 'operador', ?)", [await quickPinHash("1357")]);
      context.onProgress?.({ products: 10000, total: 100000, operators: true });
      await rest;
      context.onProgress?.({ products: 100000, total: 100000, operators: true });
      return "Sincronizado: 0 evento(s) enviados, 100000 produto(s) atualizados";
    });
    s = await start({ fetch: devCloudFetch(cloud), synchronise: sync });
    const user = userEvent.setup();
    await user.type(await screen.findByLabelText("Código de pareamento"), "ABCD-2345{Enter}");
    await screen.findByText("Baixando o catálogo: 5.000 de 100.000 produtos");
    await screen.findByRole("heading", { name: "Entrar no caixa" });
    expect(document.body.textContent).toContain("Baixando o catálogo: 10.000 de 100.000 produtos");
    expect(sync).toHaveBeenCalledTimes(1);
    release();
    await waitFor(() => expect(document.body.textContent).not.toContain("Baixando o catálogo"));
    expect(heading()).toBe("Entrar no caixa");
  });

  it("shows the failure notice when the start fails, and asks for the rollback the start wished for", async () => {
    const rollBack = vi.fn(async () => null);
    await start({ startApp: () => Promise.reject(new Error("disco cheio")), rollBackAfterFailedStart: rollBack });
    await screen.findByRole("heading", { name: "O caixa não abriu" });
    screen.getByText("Recarregue a página. Se continuar, fale com o suporte (disco cheio).");
    expect(screen.queryByRole("button")).toBeNull();
    expect(rollBack).toHaveBeenCalledTimes(1);
  });

  it("shows Sincronizando… while a cycle runs, then the cycle's status line", async () => {
    let release = () => {};
    const held = new Promise<void>((done) => (release = done));
    await saleReady({ synchronise: vi.fn(async () => (await held, "Sincronizado: 2 evento(s) enviados, 4 produto(s) atualizados")) });
    expect(status()).toBe("Sincronizando…");
    release();
    await waitFor(() => expect(status()).toBe("Sincronizado: 2 evento(s) enviados, 4 produto(s) atualizados"));
  });

  it("stops saying Sincronizado once no cycle has succeeded for two cadences, and says it again after the next success", async () => {
    let answer: () => void = () => {};
    let cycles = 0;
    const synchronise = vi.fn(async () => {
      cycles += 1;
      // The first cycle answers; the second waits on a cloud that has stopped answering.
      if (cycles === 2) await new Promise<void>((done) => (answer = done));
      return SYNCED;
    });
    let clock = new Date(2026, 11, 17, 14, 0).getTime();
    await saleReady({ synchronise, now: () => clock++ }, { syncIntervalMs: 40 });
    await waitFor(() => expect(status()).toBe("Sem resposta do servidor desde 14:00; usando dados locais"));
    answer();
    await waitFor(() => expect(status()).toBe(SYNCED));
  });

  it("runs one cycle at a time: timer ticks due meanwhile are skipped, the operator's request runs after it", async () => {
    let release = () => {};
    const held = new Promise<void>((done) => (release = done));
    let running = 0;
    let overlapped = false;
    const cycle = vi.fn(async () => {
      overlapped ||= running > 0;
      running++;
      await held;
      running--;
      return SYNCED;
    });
    await saleReady({ synchronise: cycle }, { syncIntervalMs: 20 });
    expect(status()).toBe("Sincronizando…");
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Sincronizar agora" }));
    await user.click(screen.getByRole("button", { name: "Sincronizar agora" }));
    await new Promise((settle) => setTimeout(settle, 100));
    expect(cycle).toHaveBeenCalledTimes(1);
    release();
    await waitFor(() => expect(cycle.mock.calls.length).toBeGreaterThan(2));
    expect(overlapped).toBe(false);
  });

  it("keeps the sale screen after a 401 while the sale has active lines, then shows the revoked screen and pairs again", async () => {
    let revoked = false;
    let s: RootTestServices | undefined;
    // The cycle's own wording of a 401 (it has marked the register revoked).
    const push = vi.fn(async () => {
      if (!revoked) return SYNCED;
      await kvPut(s!.db, "revoked", "1");
      return "Caixa revogado no painel: termine a venda em andamento";
    });
    s = await saleReady({ synchronise: push });
    await waitFor(() => expect(status()).toMatch(/^Sincronizado/));
    revoked = true;
    await saveCurrentSale(s.db, makeSale([makeLine({ lineId: "l1" })]));
    const user = userEvent.setup();
    await user.click(screen.getByRole("button", { name: "Sincronizar agora" }));
    await waitFor(() => expect(status()).toBe("Caixa revogado no painel: termine a venda em andamento"));
    expect(heading()).toBe("Caixa aberto");
    expect(await kvGet(s.db, "revoked")).toBe("1");

    await saveCurrentSale(s.db, makeSale([makeLine({ lineId: "l1", cancelled: { reason: "x", by: "op1", authorizedBy: "", at: 1 } })]));
    await user.click(screen.getByRole("button", { name: "Sincronizar agora" }));
    await screen.findByRole("heading", { name: "Caixa desconectado" });

    await user.click(screen.getByRole("button", { name: "Parear de novo" }));
    await screen.findByRole("heading", { name: "Parear este caixa" });
    expect((screen.getByLabelText("Endereço do servidor") as HTMLInputElement).value).toBe("http://127.0.0.1:8787");
    expect(await kvGet(s.db, "device_token")).toBeNull();
    expect(await kvGet(s.db, "server_url")).toBe("https://x");
  });

  it("installs an offered update only when idle, once per version, and says so when the install returns", async () => {
    const offer = { version: "1.0.11" };
    let busy: ((value: boolean) => void) | undefined;
    function Sale(props: SaleScreenProps) {
      busy = props.onBusyChange;
      return (
        <main>
          <h1>Venda</h1>
          <p role="status">{props.syncStatus}</p>
        </main>
      );
    }
    // 14:00 with the cash open: the offer waits for the update window.
    let now = new Date(2026, 11, 17, 14, 0).getTime();
    const s = await saleReady({ checkForUpdate: vi.fn(async () => offer), now: () => now }, { saleScreen: Sale, updateCheckMs: 30 }, "Venda");
    await new Promise((settle) => setTimeout(settle, 120));
    expect(s.updater.check).not.toHaveBeenCalled();

    // Inside the window, but the sale screen is busy (a dialog open).
    act(() => busy!(true));
    now = new Date(2026, 11, 18, 3, 0).getTime();
    await new Promise((settle) => setTimeout(settle, 120));
    expect(s.updater.check).not.toHaveBeenCalled();

    act(() => busy!(false));
    await waitFor(() => expect(s.updater.downloadAndInstall).toHaveBeenCalledWith("1.0.11", { authorization: "Bearer tok-secreto" }, true));
    await waitFor(() => expect(status()).toBe("Atualização 1.0.11 instalada"));
    await new Promise((settle) => setTimeout(settle, 120));
    expect(s.updater.check).toHaveBeenCalledTimes(1);
  });

  it("drops an offer the updater has no release for, without saying it was installed", async () => {
    const s = await rootTestServices({ checkForUpdate: vi.fn(async () => ({ version: "1.0.13" })), now: insideWindow }, fakeUpdater(null));
    await startRegister(s, { updateCheckMs: 20 });
    await waitFor(() => expect(s.updater.check).toHaveBeenCalledTimes(1));
    await new Promise((settle) => setTimeout(settle, 80));
    expect(status()).toBe(SYNCED);
    expect(s.updater.downloadAndInstall).not.toHaveBeenCalled();
  });

  it("does not try a failed install of a version again in the same page life", async () => {
    const updater = fakeUpdater("1.0.12");
    updater.check.mockRejectedValue("atualização: assinatura do pacote inválida");
    const s = await rootTestServices({ checkForUpdate: vi.fn(async () => ({ version: "1.0.12" })), now: insideWindow }, updater);
    await startRegister(s, { updateCheckMs: 20 });
    await waitFor(() => expect(updater.check).toHaveBeenCalledTimes(1));
    await new Promise((settle) => setTimeout(settle, 120));
    expect(updater.check).toHaveBeenCalledTimes(1);
    expect(status()).toBe(SYNCED);
  });

  it("shows the failure notice with a way back when a screen throws while drawing, and keeps the sale", async () => {
    let fail = true;
    function Sale() {
      if (fail) throw new Error("valor armazenado malformado");
      return <h1>Venda</h1>;
    }
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const s = await rootTestServices();
    services = s;
    await s.db.batch([
      { sql: "INSERT INTO kv (key, value) VALUES ('terminal_id', 't1')", params: [] },
      { sql: "INSERT INTO operator (id, name, role, pin_hash) VALUES ('op1', 'Ana', 'operador', 'x')", params: [] },
    ]);
    await setCurrentOperator(s.db, ana);
    await openCash(s.db, { terminalId: "t1", storeId: null }, ana, 0, Date.now());
    const sale = makeSale([makeLine({ lineId: "l1" })]);
    await saveCurrentSale(s.db, sale);
    render(<AppRoot services={s} saleScreen={Sale} />);
    await screen.findByRole("heading", { name: "O caixa não abriu" });
    screen.getByText("Recarregue a página. Se continuar, fale com o suporte (valor armazenado malformado).");
    expect(JSON.parse((await kvGet(s.db, "current_sale"))!)).toEqual(sale);
    fail = false;
    await userEvent.setup().click(screen.getByRole("button", { name: "Voltar ao caixa" }));
    await screen.findByRole("heading", { name: "Venda" });
    consoleError.mockRestore();
  });

  it("applies the store's brand colour", async () => {
    const s = await rootTestServices();
    services = s;
    s.loadSessionState = vi.fn(async (db) => ({ ...(await loadSessionState(db)), brand: { color: "#c0392b", logo: null, logoNoEscuro: false } }));
    render(<AppRoot services={s} />);
    await screen.findByRole("heading", { name: "Parear este caixa" });
    expect(document.documentElement.style.getPropertyValue("--brand")).toBe(brandThemeVariables("#c0392b")["--brand"]);
  });
});
