// Services for the application root's tests: a real test database and the real
// pairing, kv and cash readers; the synchronisation steps and the update calls are
// scripted by each test.
import { vi, type Mock } from "vitest";
import { kvGet, kvKeys } from "../../data/kv";
import type { LocalDb } from "../../data/localDb";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { readOpenCashSession } from "../../domain/cash";
import { readCurrentOperator } from "../../domain/operatorCurrent";
import { runInstallCheck } from "../../update/installCheck";
import type { UpdaterPort } from "../../update/installUpdate";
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
  updater: FakeUpdater;
}

/** The host's updater as the tests script it: by default it has a release for any version asked. */
export interface FakeUpdater extends UpdaterPort {
  check: Mock<UpdaterPort["check"]>;
  downloadAndInstall: Mock<UpdaterPort["downloadAndInstall"]>;
  restart: Mock<UpdaterPort["restart"]>;
}

export function fakeUpdater(version: string | null): FakeUpdater {
  return {
    check: vi.fn(async () => (version === null ? null : { version, currentVersion: "1.0.10", date: null, notes: null })),
    downloadAndInstall: vi.fn(async () => undefined),
    restart: vi.fn(async () => undefined),
  };
}

export async function rootTestServices(overrides: Partial<AppServices> = {}, updater: FakeUpdater = fakeUpdater("1.0.11")): Promise<RootTestServices> {
  const db = await openTestDb();
  return {
    db,
    startApp: vi.fn(async () => db),
    rollbackWanted: () => false,
    loadSessionState: vi.fn(readRootSession),
    resetBootHealth: vi.fn(async () => undefined),
    synchronise: vi.fn(async () => SYNCED),
    checkForUpdate: vi.fn(async () => null),
    runInstallCheck: (input) => runInstallCheck({ ...input, updater }),
    updater,
    fetch: () => Promise.reject(new TypeError("sem rede nos testes")),
    // 14:00 local time: outside the default update window.
    now: () => new Date(2026, 11, 17, 14, 0).getTime(),
    ...overrides,
  };
}
