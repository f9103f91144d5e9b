import { afterEach, describe, expect, it } from "vitest";

import { defaultTefSettings } from "../devices/tef";
import { defaultKeymap } from "../domain/keymap";
import { activeComunicados, settingsFrom, type SettingsSources } from "./settings";
import { setCurrentOperator } from "../domain/operatorCurrent";
import { kvPut } from "../data/kv";
import { loadSessionState, operatorDiscountLimit } from "./sessionState";
import { openTestDb, type NodeLocalDb } from "../data/testing/nodeLocalDb";

let dbs: NodeLocalDb[] = [];
afterEach(() => {
  dbs.forEach((db) => db.close());
  dbs = [];
});

function settings(store: object, terminal: object = {}, more: Partial<SettingsSources> = {}) {
  return settingsFrom({
    settings: JSON.stringify({ store, terminal }),
    pixKeys: null,
    promotions: null,
    minAppVersion: null,
    storeInfo: null,
    scaleDevice: null,
    frontendVersion: "1.0.10",
    ...more,
  });
}

describe("settings levels", () => {
  it("merged object: a terminal printer over a store printer, field by field", () => {
    const s = settings({ "pdv.impressora": { tipo: "serial", serial: "COM3", largura: 58 } }, { "pdv.impressora": { tipo: "rede", host: "10.0.0.9" } });
    expect(s.printer).toEqual({ tipo: "rede", largura: 58, serial: "COM3", host: "10.0.0.9" });
    expect(settings({}).printer).toEqual({ tipo: "nenhuma", largura: 80 });
    expect(settings({}).receipt).toEqual({ impressao: "automatica" });
  });

  it.each([
    { terminal: { modo: "nunca" }, expected: { modo: "nunca", acimaCents: 0 } },
    { terminal: null, expected: { modo: "sempre", acimaCents: 0 } },
    { terminal: undefined, expected: { modo: "sempre", acimaCents: 0 } },
  ])("terminal else store: a terminal pdv.pixComprovante of $terminal over a store 'sempre'", ({ terminal, expected }) => {
    expect(settings({ "pdv.pixComprovante": { modo: "sempre" } }, { "pdv.pixComprovante": terminal }).pixReceipt).toEqual(expected);
  });

  it.each([
    { terminal: { inicio: "23:00", fim: "01:00" }, expected: { inicio: "23:00", fim: "01:00" } },
    { terminal: null, expected: { inicio: "03:00", fim: "04:00" } },
    { terminal: { inicio: "25:00", fim: "01:00" }, expected: { inicio: "02:00", fim: "05:00" } },
  ])("terminal else store: a terminal pdv.atualizacao of $terminal over a store 03:00-04:00", ({ terminal, expected }) => {
    const store = { "pdv.atualizacao": { inicio: "03:00", fim: "04:00" } };
    expect(settings(store, { "pdv.atualizacao": terminal }).updateWindow).toEqual(expected);
  });

  const kvScale = JSON.stringify({ enabled: true, port: "/dev/ttyUSB0", baudRate: 4800 });
  it.each([
    {
      case: "the hardware setting's scale wins over kv",
      balanca: { enabled: true, port: "COM7" },
      stored: kvScale,
      expected: { enabled: true, protocol: "toledo", port: "COM7", baudRate: 9600 },
    },
    {
      case: "no scale in the setting: kv scale_device",
      balanca: null,
      stored: kvScale,
      expected: { enabled: true, protocol: "toledo", port: "/dev/ttyUSB0", baudRate: 4800 },
    },
    {
      case: "kv fields held to their rules over the default",
      balanca: undefined,
      stored: JSON.stringify({ enabled: "sim", protocol: "filizola", port: "LPT1", baudRate: 1234 }),
      expected: { enabled: false, protocol: "filizola", port: "COM1", baudRate: 9600 },
    },
    {
      case: "unreadable kv: the default scale",
      balanca: undefined,
      stored: "{x",
      expected: { enabled: false, protocol: "toledo", port: "COM1", baudRate: 9600 },
    },
    { case: "neither: the default scale", balanca: undefined, stored: null, expected: { enabled: false, protocol: "toledo", port: "COM1", baudRate: 9600 } },
  ])("scaleDevice: $case", ({ balanca, stored, expected }) => {
    expect(settings({}, { "pdv.hardware": { balanca } }, { scaleDevice: stored ?? null }).scaleDevice).toEqual(expected);
  });

  it("keys at the wrong level are ignored", () => {
    const wrong = settings(
      { "pdv.pedidos": { imprimir: true, setores: ["cozinha"] } },
      {
        "pdv.formas": [{ nome: "Ticket", tPag: "10" }],
        "pdv.comanda": { modo: "compartilhada", taxaServicoPct: 10 },
        "pdv.fidelidade": { modo: "pontos" },
        "pdv.estoque": { semEstoque: "bloquear" },
        "pdv.descontoMaxOperador": 50,
        "pdv.trocas": { valeDias: 30 },
      },
    );
    expect(wrong).toMatchObject({
      imprimePedidos: false,
      pedidosSetores: [],
      formas: [],
      comandaModo: "caixa",
      taxaServicoPct: 0,
      fidelidade: null,
      semEstoque: "avisar",
      descontoMaxOperador: 5,
      valeDias: 90,
    });
    const terminalOnly = {
      "pdv.etiquetadora": { tipo: "rede", host: "10.0.0.7", linguagem: "epl" },
      "pdv.hardware": { balanca: { enabled: true, protocol: "filizola", port: "COM4" }, leitor: { enabled: true, port: "COM5" } },
      "pdv.tef": { enabled: true, reqDir: "D:\\Tef\\Req" },
    };
    const atStore = settings(terminalOnly);
    expect(atStore).toMatchObject({
      etiquetadora: { tipo: "nenhuma" },
      scaleDevice: { enabled: false, protocol: "toledo", port: "COM1" },
      serialScanner: { enabled: false, port: "COM1", baudRate: 9600 },
      tef: { enabled: false, reqDir: defaultTefSettings.reqDir },
    });
    expect(settings({}, terminalOnly)).toMatchObject({
      etiquetadora: { tipo: "rede", host: "10.0.0.7", linguagem: "epl" },
      scaleDevice: { enabled: true, protocol: "filizola", port: "COM4", baudRate: 9600 },
      serialScanner: { enabled: true, port: "COM5", baudRate: 9600 },
      tef: { enabled: true, reqDir: "D:\\Tef\\Req" },
    });
    const right = settings(
      { "pdv.estoque": { semEstoque: "bloquear" }, "pdv.descontoMaxOperador": 12 },
      { "pdv.pedidos": { imprimir: true, setores: ["cozinha", 3, "bar"] } },
    );
    expect(right).toMatchObject({ imprimePedidos: true, pedidosSetores: ["cozinha", "bar"], semEstoque: "bloquear", descontoMaxOperador: 12 });
  });
});

describe("validated settings: ranges and fallbacks", () => {
  it.each([
    { value: 10.555, expected: 10.56 },
    { value: 25, expected: 0 },
    { value: -1, expected: 0 },
    { value: "12", expected: 12 },
    { value: 20, expected: 20 },
    { value: 0, expected: 0 },
    { value: "x", expected: 0 },
    { value: undefined, expected: 0 },
  ])("pdv.comanda taxaServicoPct $value gives $expected", ({ value, expected }) => {
    expect(settings({ "pdv.comanda": { taxaServicoPct: value } }).taxaServicoPct).toBe(expected);
  });

  it.each([
    { value: { inicio: "22:00", fim: "03:30" }, expected: { inicio: "22:00", fim: "03:30" } },
    { value: { inicio: "24:00", fim: "03:00" }, expected: { inicio: "02:00", fim: "05:00" } },
    { value: { inicio: "2:00", fim: "05:00" }, expected: { inicio: "02:00", fim: "05:00" } },
    { value: "02:00-05:00", expected: { inicio: "02:00", fim: "05:00" } },
  ])("pdv.atualizacao $value gives $expected", ({ value, expected }) => {
    expect(settings({ "pdv.atualizacao": value }).updateWindow).toEqual(expected);
  });

  it.each([
    { value: 30.5, expected: 90 },
    { value: 730, expected: 730 },
    { value: 731, expected: 90 },
    { value: 1, expected: 1 },
    { value: 0, expected: 90 },
    { value: "30", expected: 90 },
    { value: undefined, expected: 90 },
  ])("pdv.trocas valeDias $value gives $expected", ({ value, expected }) => {
    expect(settings({ "pdv.trocas": { valeDias: value } }).valeDias).toBe(expected);
  });

  it.each([
    { value: { enabled: "true", reqDir: "   " }, expected: { enabled: false, reqDir: defaultTefSettings.reqDir } },
    { value: { timeoutMs: 29999 }, expected: { timeoutMs: 120000 } },
    { value: { timeoutMs: 300000 }, expected: { timeoutMs: 300000 } },
    { value: "ligado", expected: { enabled: false, timeoutMs: 120000 } },
  ])("pdv.tef $value gives $expected", ({ value, expected }) => {
    expect(settings({}, { "pdv.tef": value }).tef).toMatchObject(expected);
  });

  it.each([
    { value: { tipo: "usb" }, expected: { tipo: "nenhuma", linguagem: "zpl", tamanho: "40x25", colunas: 1 } },
    {
      value: { tipo: "serial", serial: "COM2", baud: 0, tamanho: "99x99", colunas: 2 },
      expected: { tipo: "serial", serial: "COM2", linguagem: "zpl", tamanho: "40x25", colunas: 2 },
    },
  ])("pdv.etiquetadora $value gives $expected", ({ value, expected }) => {
    expect(settings({}, { "pdv.etiquetadora": value }).etiquetadora).toEqual(expected);
  });

  it.each([
    { value: undefined, expected: 5 },
    { value: 12.5, expected: 12.5 },
    { value: "10", expected: 5 },
    { value: 150, expected: 5 },
  ])("pdv.descontoMaxOperador $value gives $expected", ({ value, expected }) => {
    expect(settings({ "pdv.descontoMaxOperador": value }).descontoMaxOperador).toBe(expected);
  });

  it("the parsers of their own rules: instalments, crediário, forms, brand, favourites, PIX policy", () => {
    const s = settings(
      {
        "pdv.parcelamento": { maxParcelas: 30, semJuros: 40 },
        "pdv.crediario": { periodicidade: "semanal", maxParcelas: 4 },
        "pdv.formas": Array.from({ length: 8 }, (_, i) => ({ nome: `F${i}`, tPag: i === 0 ? 5 : "10", ativo: i !== 1 })),
        "pdv.marca": { cor: "#112233", logo: "https://no", logoNoEscuro: "sim" },
        "pdv.favoritos": ["a", 2, "b"],
        "pdv.pixSemComprovante": "autorizado",
      },
      { "pdv.marca": { logo: "data:image/png;base64,AA" } },
    );
    expect(s.installments).toMatchObject({ maxParcelas: 24, semJuros: 24 });
    expect(s.crediario.modos.filter((m) => m.ativo)).toHaveLength(1);
    expect(s.crediario.modos[0]).toMatchObject({ maxParcelas: 4 });
    expect(s.formas.map((f) => [f.nome, f.tPag])).toEqual([
      ["F0", "99"],
      ["F2", "10"],
      ["F3", "10"],
      ["F4", "10"],
      ["F5", "10"],
    ]);
    expect(s.brand).toEqual({ color: "#112233", logo: "data:image/png;base64,AA", logoNoEscuro: false });
    expect(s.favorites).toEqual(["a", "b"]);
    expect(s.pixPolicy).toBe("autorizado");
    expect(settings({ "pdv.crediario": { modos: [] } }).crediario.modos).toHaveLength(1);
  });

  it.each([
    { chave: undefined, expected: "k2" },
    { chave: "k3", expected: "k3" },
    { chave: "none", expected: "k2" },
  ])("pix_keys: pdv.chavePix $chave chooses $expected", ({ chave, expected }) => {
    const keys = [{ id: "k1" }, { id: "k2", isDefault: true }, { id: "k3" }];
    expect(settings({ "pdv.chavePix": chave }, {}, { pixKeys: JSON.stringify(keys) }).pixKey?.id).toBe(expected);
    expect(settings({}, {}, { pixKeys: "[oops" }).pixKey).toBeNull();
  });

  it.each([
    { min: "1.0.11", outdated: true },
    { min: "1.0.10", outdated: false },
    { min: "1.0.9", outdated: false },
    { min: "1.1", outdated: true },
    { min: "", outdated: false },
    { min: null, outdated: false },
  ])("min_app_version $min against 1.0.10: outdated $outdated", ({ min, outdated }) => {
    const s = settings({}, {}, { minAppVersion: min });
    expect(s.outdated).toEqual(outdated ? { current: "1.0.10", min } : null);
  });

  it("keymap: terminal last; a conflict gives the default map and the warning", () => {
    expect(settings({ "pdv.atalhos": { desconto: "Ctrl+D" } }, { "pdv.atalhos": { desconto: "F4" } })).toMatchObject({
      keymap: defaultKeymap,
      keymapWarning: null,
    });
    const bad = settings({ "pdv.atalhos": { menu: "F1" } });
    expect(bad.keymap).toEqual(defaultKeymap);
    expect(bad.keymapWarning).toBe("Atalhos configurados inválidos; usando o padrão (Mapa de atalhos inválido: F1 usado em ajuda e menu)");
  });

  it("unreadable kv JSON gives the defaults", () => {
    const s = settingsFrom({ settings: "{", pixKeys: "{", promotions: "{}", minAppVersion: null, storeInfo: "{", scaleDevice: "{", frontendVersion: "1.0.10" });
    expect(s).toMatchObject({ printer: { tipo: "nenhuma", largura: 80 }, promotions: [], storeInfo: null, keymapWarning: null });
  });
});

describe("activeComunicados", () => {
  it("keeps entries active at the instant (start included, end excluded), newest start first", () => {
    const list = [
      { id: "a", title: "A", startsAt: 100, endsAt: 200 },
      { id: "b", title: "B", startsAt: 50, endsAt: 100 },
      { id: "c", title: "C", startsAt: 90, endsAt: 300 },
      { id: "d", startsAt: 0, endsAt: 1000 },
      { id: "e", title: "E", startsAt: "0", endsAt: 1000 },
      null,
    ];
    expect(activeComunicados(list, 100).map((c) => c.id)).toEqual(["a", "c"]);
  });
});

describe("loadSessionState", () => {
  it("an unpaired, empty register", async () => {
    const db = await openTestDb();
    dbs.push(db);
    const s = await loadSessionState(db, 1000);
    expect(s).toMatchObject({
      paired: false,
      terminalId: null,
      revoked: false,
      activeProducts: 0,
      lastSyncAt: null,
      scale: { enabled: true, pattern: "2CCCC0VVVVVVD", valueType: "preco" },
      operator: null,
      cash: null,
      contingency: false,
      pixGateway: null,
      pos: null,
      fiscal: { mode: "nao_fiscal", environment: "homologacao" },
      comunicados: [],
      descontoMaxOperador: 5,
    });
  });

  it("reads the pairing, the kv values and the tables afresh on each call", async () => {
    const db = await openTestDb();
    dbs.push(db);
    for (const [key, value] of Object.entries({
      terminal_id: "t1",
      terminal_name: "Caixa 1",
      store_id: "loja",
      revoked: "1",
      last_sync_at: "1234",
      scale_config: JSON.stringify({ pattern: "2CCCCCVVVVVVD", valueType: "peso" }),
      contingency_kit: JSON.stringify({ serie: 1, cscToken: "SEGREDO-CSC", privateKeyPkcs8: "SEGREDO-CHAVE" }),
      scale_device: JSON.stringify({ enabled: true, protocol: "filizola", port: "COM3" }),
      pix_gateway: "",
      pos: JSON.stringify({ pix: true, deviceName: "Maq" }),
      fiscal: JSON.stringify({ mode: "nfce" }),
      comunicados: JSON.stringify([{ id: "x", title: "Aviso", startsAt: 0, endsAt: 2000 }]),
      store_info: JSON.stringify({ name: "Loja", document: "1" }),
    })) {
      await kvPut(db, key, value);
    }
    await db.execute("INSERT INTO operator (id, name, role, pin_hash, perms) VALUES ('o1', 'Ana', 'operador', 'h', ?)", [JSON.stringify(["venda.desconto"])]);
    await setCurrentOperator(db, { id: "o1", name: "Ana", role: "operador" });
    const s = await loadSessionState(db, 1000);
    expect(s).toMatchObject({
      paired: true,
      terminalId: "t1",
      terminalName: "Caixa 1",
      tenantId: null,
      storeId: "loja",
      revoked: true,
      lastSyncAt: 1234,
      scale: { enabled: true, pattern: "2CCCCCVVVVVVD", valueType: "peso" },
      operator: { id: "o1", name: "Ana" },
      contingency: true,
      pixGateway: null,
      pos: { pix: true, deviceName: "Maq" },
      fiscal: { mode: "nfce", environment: "homologacao" },
      comunicados: [{ id: "x" }],
      storeInfo: { name: "Loja", document: "1", address: null },
      scaleDevice: { enabled: true, protocol: "filizola", port: "COM3", baudRate: 9600 },
    });
    // The session carries only the flag: nothing of the kit's key or CSC.
    expect(JSON.stringify(s)).not.toContain("SEGREDO");
    expect(operatorDiscountLimit(s, s.operator!)).toBe(5);
    await kvPut(db, "scale_config", JSON.stringify({ pattern: "2CCCC" }));
    expect((await loadSessionState(db, 5000)).scale.pattern).toBe("2CCCC0VVVVVVD");
    expect((await loadSessionState(db, 5000)).comunicados).toEqual([]);
    await kvPut(db, "contingency_kit", "");
    expect((await loadSessionState(db, 5000)).contingency).toBe(false);
  });
});

describe("loadSessionState reads", () => {
  it("beside the queue: every read goes to the committed state's lookup when the database has one", async () => {
    const db = await openTestDb();
    dbs.push(db);
    await kvPut(db, "terminal_id", "t-1");
    const queued: string[] = [];
    const beside: string[] = [];
    const watched = {
      ...db,
      select: <T>(sql: string, params?: readonly (string | number | null | undefined)[]) => {
        queued.push(sql);
        return db.select<T>(sql, params);
      },
      lookup: <T>(sql: string, params?: readonly (string | number | null | undefined)[]) => {
        beside.push(sql);
        return db.select<T>(sql, params);
      },
    };
    const state = await loadSessionState(watched, 1_000);
    expect(state).toEqual(await loadSessionState(db, 1_000));
    expect(state.terminalId).toBe("t-1");
    expect(queued).toEqual([]);
    expect(beside.length).toBeGreaterThan(10);
  });
});
