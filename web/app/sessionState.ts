// The register's state as every screen sees it, built afresh from the kv store and
// the tables on each call.
import { countActiveProducts } from "../data/productStore";
import { readOpenCashSession, type CashSessionState } from "../domain/cash";
import type { Operator } from "../records/operators";
import { readCurrentOperator } from "../domain/operatorCurrent";
import { defaultScaleConfig, validateScalePattern, type ScaleConfig } from "../domain/scaleLabel";
import { activeComunicados, parseJson, readJsonList, readJsonOver, settingsFrom, type Comunicado, type SessionSettings } from "./settings";
import { frontendVersion } from "../sync/frontendVersion";
import { readContingencyKitText } from "../data/contingencyStore";
import { kvGet, kvKeys } from "../data/kv";
import { snapshotReads, type LocalDb } from "../data/localDb";

export { operatorDiscountLimit } from "../domain/sale/discountLimit";

export interface FiscalSettings {
  mode: string;
  environment: string;
}

export const defaultFiscalSettings: FiscalSettings = { mode: "nao_fiscal", environment: "homologacao" };

/** The integrated card terminal's settings as the register reads them. */
export interface PosSettings {
  pix?: boolean;
  deviceName?: string;
  [key: string]: unknown;
}

export interface SessionState extends SessionSettings {
  paired: boolean;
  terminalId: string | null;
  terminalName: string | null;
  tenantId: string | null;
  storeId: string | null;
  revoked: boolean;
  activeProducts: number;
  lastSyncAt: number | null;
  scale: ScaleConfig;
  operator: Operator | null;
  cash: CashSessionState | null;
  contingency: boolean;
  pixGateway: Record<string, unknown> | null;
  pos: PosSettings | null;
  fiscal: FiscalSettings;
  comunicados: Comunicado[];
}

/** kv `scale_config` over the default, used only when its pattern passes the check whole. */
export function scaleConfigFrom(text: string | null): ScaleConfig {
  const config = readJsonOver<ScaleConfig>(text, defaultScaleConfig);
  return validateScalePattern(config.pattern).length === 0 ? config : { ...defaultScaleConfig };
}

function objectOrNull<T>(text: string | null): T | null {
  const parsed = parseJson(text);
  return parsed !== null && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as T) : null;
}

function instantOrNull(text: string | null): number | null {
  if (text === null || text.trim() === "") return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

/** The settings fields of the session, from kv `settings` and the kv values they draw on. */
export async function readSettings(db: LocalDb): Promise<SessionSettings> {
  return settingsFrom({
    settings: await kvGet(db, kvKeys.settings),
    pixKeys: await kvGet(db, kvKeys.pixKeys),
    promotions: await kvGet(db, kvKeys.promotions),
    minAppVersion: await kvGet(db, kvKeys.minAppVersion),
    storeInfo: await kvGet(db, kvKeys.storeInfo),
    scaleDevice: await kvGet(db, kvKeys.scaleDevice),
    frontendVersion,
  });
}

/**
 * The whole session state at `now` (the announcements' instant). Nothing is cached
 * between calls. It is read from the last committed state, beside the database's
 * queue: the screens ask for it after their own writes have settled, and it need not
 * wait behind a catalogue page or a sale being written meanwhile.
 */
export async function loadSessionState(given: LocalDb, now: number = Date.now()): Promise<SessionState> {
  const db = snapshotReads(given);
  const terminalId = await kvGet(db, kvKeys.terminalId);
  const terminalName = await kvGet(db, kvKeys.terminalName);
  const tenantId = await kvGet(db, kvKeys.tenantId);
  const storeId = await kvGet(db, kvKeys.storeId);
  const lastSyncAt = await kvGet(db, kvKeys.lastSyncAt);
  const revoked = await kvGet(db, kvKeys.revoked);
  const activeProducts = await countActiveProducts(db);
  const scale = scaleConfigFrom(await kvGet(db, kvKeys.scaleConfig));
  const operator = await readCurrentOperator(db);
  const settings = await readSettings(db);
  const cash = await readOpenCashSession(db);
  // Only whether a kit is stored: its key and CSC stay in kv, out of the session.
  const contingency = (await readContingencyKitText(db)) !== null;
  const pixGateway = objectOrNull<Record<string, unknown>>(await kvGet(db, kvKeys.pixGateway));
  const pos = objectOrNull<PosSettings>(await kvGet(db, kvKeys.pos));
  const fiscal = readJsonOver<FiscalSettings>(await kvGet(db, kvKeys.fiscal), defaultFiscalSettings);
  const comunicados = activeComunicados(readJsonList(await kvGet(db, kvKeys.comunicados)), now);
  return {
    paired: terminalId !== null,
    terminalId,
    terminalName,
    tenantId,
    storeId,
    revoked: revoked === "1",
    activeProducts,
    lastSyncAt: instantOrNull(lastSyncAt),
    scale,
    operator,
    ...settings,
    cash,
    contingency,
    pixGateway,
    pos,
    fiscal,
    comunicados,
  };
}
