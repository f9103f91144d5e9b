// Services for the application root's tests: a real test database and the real
// pairing, kv and cash readers; the synchronisation steps and the update calls are
// scripted by each test.
import { vi } from "vitest";
import { kvGet, kvKeys } from "../../data/kv";
import type { LocalDb } from "../../data/localDb";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { readOpenCashSession } from "../../domain/cash";
import { readCurrentOperator } from "../../domain/operatorCurrent";
import type { AppServices, RootSession } from "../AppRoot";

/** The session state the root reads, from the kv store and the tables. */
export async function readRootSession(db: LocalDb): Promise<RootSession> {
  const terminalId = await kvGet(db, kvKeys.terminalId);
  const storeInfo = await kvGet(db, kvKeys.storeInfo);
  return {
    paired: terminalId !== null,
    revoked: (await kvGet(db, kvKeys.revoked)) === "1",
    terminalId,
    terminalName: await kvGet(db, kvKeys.terminalName),
    storeId: await kvGet(db, kvKeys.storeId),
    storeInfo: storeInfo ? (JSON.parse(storeInfo) as { name: string }) : null,
    operator: await readCurrentOperator(db),
    cash: await readOpenCashSession(db),
    updateWindow: { inicio: "02:00", fim: "05:00" },
    brand: { color: null, logo: null, logoNoEscuro: false },
  };
}

export const SYNCED = "Sincronizado: 0 evento(s) enviados, 0 produto(s) atualizados";

export interface RootTestServices extends AppServices {
  db: NodeLocalDb;
}

export async function rootTestServices(overrides: Partial<AppServices> = {}): Promise<RootTestServices> {
  const db = await openTestDb();
  return {
    db,
    startApp: vi.fn(async () => db),
    rollbackWanted: () => false,
    loadSessionState: vi.fn(readRootSession),
    resetBootHealth: vi.fn(async () => undefined),
    synchronise: vi.fn(async () => SYNCED),
    checkForUpdate: vi.fn(async () => null),
    canInstallUpdate: ({ cashOpen, saleInProgress }) => !saleInProgress && !cashOpen,
    installUpdate: vi.fn(async (offer) => ({ kind: "installed" as const, version: offer.version })),
    fetch: () => Promise.reject(new TypeError("sem rede nos testes")),
    now: () => Date.UTC(2026, 11, 17, 17, 0),
    ...overrides,
  };
}
