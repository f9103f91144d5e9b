// The store's and the terminal's settings turned into validated values: each
// `pdv.*` key is read at its level or levels, merged by its precedence rule,
// checked, and replaced by its default when it does not pass.
import { parseLabelPrinterSettings, type LabelPrinterSettings } from "../devices/labels";
import { defaultPrinterSettings, defaultReceiptSettings, type PrinterSettings, type ReceiptSettings } from "../devices/printing/printerSettings";
import { defaultScaleDevice, parseHardwareSettings, parseScaleDevice, type ScaleDevice } from "../devices/scale";
import type { SerialScannerSettings } from "../devices/serialScanner";
import { parseTefSettings, type TefSettings } from "../devices/tef";
import { parseUpdateWindow, type UpdateTimeWindow } from "../update/updateWindow";
import { compareVersions } from "../update/versions";
import { parseCrediarioSettings, type CrediarioSettings } from "../domain/crediario";
import { parseInstallmentSettings, type InstallmentSettings } from "../domain/instalments";
import { defaultKeymap, mergeKeymap, type ShortcutMap } from "../domain/keymap";
import { parseFidelidadeSettings, type FidelidadeSettings } from "../domain/loyalty";
import { parseOutraFormas } from "../domain/payments/outraFormas";
import type { OutraForma } from "../records/payment";
import type { Promotion } from "../domain/promotions";
import { voucherValidityDays } from "../domain/returns/vouchers";
import { stockPolicy, type StockPolicy } from "../domain/stock";

export type { UpdateTimeWindow } from "../update/updateWindow";

type JsonObject = Record<string, unknown>;

/** The kv document `settings`: the two levels of `pdv.*` keys. */
export interface Settings {
  store: JsonObject;
  terminal: JsonObject;
}

export interface PixKey {
  id: string;
  keyType?: string;
  key: string;
  merchantName: string;
  merchantCity: string;
  isDefault?: boolean;
}

export interface PixReceiptPolicy {
  modo: "sempre" | "acima" | "nunca";
  acimaCents: number;
}

export interface BrandSettings {
  color: string | null;
  logo: string | null;
  logoNoEscuro: boolean;
}

export interface StoreInfo {
  name: string;
  document?: string | null;
  address?: string | null;
}

/** The program is older than the cloud accepts. */
export interface Outdated {
  current: string;
  min: string;
}

/** The settings fields of the session. */
export interface SessionSettings {
  keymap: ShortcutMap;
  keymapWarning: string | null;
  favorites: string[];
  pixKey: PixKey | null;
  pixPolicy: "autorizado" | "todos";
  pixReceipt: PixReceiptPolicy;
  promotions: Promotion[];
  crediario: CrediarioSettings;
  formas: OutraForma[];
  imprimePedidos: boolean;
  pedidosSetores: string[];
  comandaModo: "compartilhada" | "caixa";
  taxaServicoPct: number;
  installments: InstallmentSettings;
  fidelidade: FidelidadeSettings | null;
  /** Days an exchange voucher is valid. */
  valeDias: number;
  semEstoque: StockPolicy;
  descontoMaxOperador: number;
  outdated: Outdated | null;
  updateWindow: UpdateTimeWindow;
  printer: PrinterSettings;
  etiquetadora: LabelPrinterSettings;
  receipt: ReceiptSettings;
  brand: BrandSettings;
  storeInfo: StoreInfo | null;
  scaleDevice: ScaleDevice;
  serialScanner: SerialScannerSettings;
  tef: TefSettings;
}

/** The kv values the settings are built from, as stored (null when absent). */
export interface SettingsSources {
  settings: string | null;
  pixKeys: string | null;
  promotions: string | null;
  minAppVersion: string | null;
  storeInfo: string | null;
  /** kv `scale_device`: the scale when `pdv.hardware` names none. */
  scaleDevice: string | null;
  /** The version this program reports. */
  frontendVersion: string;
}

export const DEFAULT_DESCONTO_MAX_OPERADOR = 5;
const MAX_TAXA_SERVICO_PCT = 20;

export function isObject(value: unknown): value is JsonObject {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

/** The parsed JSON, or undefined when the text is absent, empty or unreadable. */
export function parseJson(text: string | null | undefined): unknown {
  if (text === null || text === undefined || text === "") return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

/** A kv JSON value over defaults: absent, empty or unreadable gives the defaults; else the stored fields on top. */
export function readJsonOver<T extends object>(text: string | null | undefined, defaults: T): T {
  const parsed = parseJson(text);
  return isObject(parsed) ? ({ ...defaults, ...parsed } as T) : { ...defaults };
}

/** A kv JSON list: absent, empty, unreadable or not a list gives the empty list. */
export function readJsonList<T = unknown>(text: string | null | undefined): T[] {
  const parsed = parseJson(text);
  return Array.isArray(parsed) ? (parsed as T[]) : [];
}

export function readSettingsDocument(text: string | null | undefined): Settings {
  const doc = readJsonOver<JsonObject>(text, { store: {}, terminal: {} });
  return { store: isObject(doc.store) ? doc.store : {}, terminal: isObject(doc.terminal) ? doc.terminal : {} };
}

// ---------------------------------------------------------------- precedence

function present(value: unknown): boolean {
  return value !== undefined && value !== null;
}

/** The terminal value when it is present and not null, else the store value. */
export function terminalElseStore(settings: Settings, key: string): unknown {
  return present(settings.terminal[key]) ? settings.terminal[key] : settings.store[key];
}

/** The defaults, then the store value's fields, then the terminal value's (a shallow merge). */
export function mergedObject<T extends object>(settings: Settings, key: string, defaults: T): T {
  const store = settings.store[key];
  const terminal = settings.terminal[key];
  return { ...defaults, ...(isObject(store) ? store : {}), ...(isObject(terminal) ? terminal : {}) } as T;
}

// ---------------------------------------------------------------- rules

function finiteNumber(value: unknown): number | null {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  return Number.isFinite(n) ? n : null;
}

/** Rounded half up to two decimals, from the decimal text (10.555 gives 10.56). */
function roundTo2(value: number): number {
  return Number(`${Math.round(Number(`${value}e2`))}e-2`);
}

export function keymapSettings(settings: Settings): { keymap: ShortcutMap; keymapWarning: string | null } {
  const store = settings.store["pdv.atalhos"];
  const terminal = settings.terminal["pdv.atalhos"];
  try {
    return { keymap: mergeKeymap(isObject(store) ? store : {}, isObject(terminal) ? terminal : {}), keymapWarning: null };
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    return { keymap: defaultKeymap, keymapWarning: `Atalhos configurados inválidos; usando o padrão (${message})` };
  }
}

export function favoritesSetting(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((id): id is string => typeof id === "string") : [];
}

/** The key chosen by id, else the first marked default, else the first; null when there is none. */
export function choosePixKey(keys: readonly unknown[], chosenId: unknown): PixKey | null {
  const entries = keys.filter(isObject) as unknown as PixKey[];
  return entries.find((k) => present(chosenId) && k.id === chosenId) ?? entries.find((k) => k.isDefault === true) ?? entries[0] ?? null;
}

export function pixReceiptSetting(value: unknown): PixReceiptPolicy {
  const modo = isObject(value) ? value.modo : undefined;
  if (modo !== "sempre" && modo !== "acima") return { modo: "nunca", acimaCents: 0 };
  const acima = (value as JsonObject).acimaCents;
  return { modo, acimaCents: typeof acima === "number" && Number.isFinite(acima) ? acima : 0 };
}

export function pedidosSetting(value: unknown): { imprimePedidos: boolean; pedidosSetores: string[] } {
  const v = isObject(value) ? value : {};
  return {
    imprimePedidos: v.imprimir === true,
    pedidosSetores: Array.isArray(v.setores) ? v.setores.filter((s): s is string => typeof s === "string") : [],
  };
}

export function comandaSetting(value: unknown): { comandaModo: "compartilhada" | "caixa"; taxaServicoPct: number } {
  const v = isObject(value) ? value : {};
  const pct = v.taxaServicoPct === undefined ? 0 : finiteNumber(v.taxaServicoPct);
  return {
    comandaModo: v.modo === "compartilhada" ? "compartilhada" : "caixa",
    taxaServicoPct: pct !== null && pct > 0 && pct <= MAX_TAXA_SERVICO_PCT ? roundTo2(pct) : 0,
  };
}

/** A number of per cent from 0 to 100; anything else (absent included) gives 5. */
export function descontoMaxSetting(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= 100 ? value : DEFAULT_DESCONTO_MAX_OPERADOR;
}

export function brandSetting(value: JsonObject): BrandSettings {
  return {
    color: typeof value.cor === "string" ? value.cor : null,
    logo: typeof value.logo === "string" && value.logo.startsWith("data:image/") ? value.logo : null,
    logoNoEscuro: value.logoNoEscuro === true,
  };
}

export function storeInfoSetting(text: string | null | undefined): StoreInfo | null {
  const parsed = parseJson(text);
  if (!isObject(parsed) || !("name" in parsed)) return null;
  return { name: parsed.name as string, document: (parsed.document ?? null) as string | null, address: (parsed.address ?? null) as string | null };
}

/** The scale of `pdv.hardware` when it names one, else kv `scale_device` over the default scale. */
export function scaleDeviceSetting(balanca: ScaleDevice | null, stored: string | null | undefined): ScaleDevice {
  return balanca ?? parseScaleDevice(readJsonOver<object>(stored, defaultScaleDevice));
}

export function outdatedSetting(minAppVersion: string | null | undefined, current: string): Outdated | null {
  if (typeof minAppVersion !== "string" || minAppVersion === "") return null;
  return compareVersions(current, minAppVersion) < 0 ? { current, min: minAppVersion } : null;
}

// ---------------------------------------------------------------- all of them

/** Every settings field of the session from the stored kv values. */
export function settingsFrom(sources: SettingsSources): SessionSettings {
  const settings = readSettingsDocument(sources.settings);
  const merged = (key: string, defaults: object) => mergedObject(settings, key, defaults);
  const hardware = parseHardwareSettings(settings.terminal["pdv.hardware"]);
  return {
    ...keymapSettings(settings),
    favorites: favoritesSetting(terminalElseStore(settings, "pdv.favoritos")),
    pixKey: choosePixKey(readJsonList(sources.pixKeys), terminalElseStore(settings, "pdv.chavePix")),
    pixPolicy: terminalElseStore(settings, "pdv.pixSemComprovante") === "autorizado" ? "autorizado" : "todos",
    pixReceipt: pixReceiptSetting(terminalElseStore(settings, "pdv.pixComprovante")),
    promotions: readJsonList<Promotion>(sources.promotions),
    crediario: parseCrediarioSettings(terminalElseStore(settings, "pdv.crediario")),
    formas: parseOutraFormas(settings.store["pdv.formas"]).filter((forma) => forma.ativo),
    ...pedidosSetting(settings.terminal["pdv.pedidos"]),
    ...comandaSetting(settings.store["pdv.comanda"]),
    installments: parseInstallmentSettings(terminalElseStore(settings, "pdv.parcelamento")),
    fidelidade: parseFidelidadeSettings(settings.store["pdv.fidelidade"]),
    valeDias: voucherValidityDays(settings.store["pdv.trocas"]),
    semEstoque: stockPolicy(settings.store["pdv.estoque"]),
    descontoMaxOperador: descontoMaxSetting(settings.store["pdv.descontoMaxOperador"]),
    outdated: outdatedSetting(sources.minAppVersion, sources.frontendVersion),
    updateWindow: parseUpdateWindow(terminalElseStore(settings, "pdv.atualizacao")),
    printer: merged("pdv.impressora", defaultPrinterSettings) as PrinterSettings,
    etiquetadora: parseLabelPrinterSettings(settings.terminal["pdv.etiquetadora"]),
    receipt: merged("pdv.cupom", defaultReceiptSettings) as ReceiptSettings,
    brand: brandSetting(merged("pdv.marca", {}) as JsonObject),
    storeInfo: storeInfoSetting(sources.storeInfo),
    scaleDevice: scaleDeviceSetting(hardware.balanca, sources.scaleDevice),
    serialScanner: hardware.leitor,
    tef: parseTefSettings(settings.terminal["pdv.tef"]),
  };
}

// ---------------------------------------------------------------- announcements

export interface Comunicado {
  id: string;
  kind: "info" | "alerta" | "manutencao";
  title: string;
  body: string;
  startsAt: number;
  endsAt: number;
}

/** The announcements shown at `instant` (startsAt <= instant < endsAt), newest start first. */
export function activeComunicados(list: readonly unknown[], instant: number): Comunicado[] {
  return (
    list.filter(
      (c) =>
        isObject(c) &&
        typeof c.title === "string" &&
        typeof c.startsAt === "number" &&
        typeof c.endsAt === "number" &&
        c.startsAt <= instant &&
        instant < c.endsAt,
    ) as unknown as Comunicado[]
  ).sort((a, b) => b.startsAt - a.startsAt);
}
