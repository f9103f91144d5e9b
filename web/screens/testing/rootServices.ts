// Services for the application root's tests: a real test database and the real
// session state and install check; the synchronisation cycle, the update query and
// the host's updater are scripted by each test.
import { vi, type Mock } from "vitest";
import type { LocalDb } from "../../data/localDb";
import { openTestDb, type NodeLocalDb } from "../../data/testing/nodeLocalDb";
import { loadSessionState } from "../../app/sessionState";
import { runInstallCheck } from "../../update/installCheck";
import type { UpdaterPort } from "../../update/installUpdate";
import type { AppServices } from "../root/AppRoot";
// The screens AppRoot loads apart are loaded with its tests: a screen's first showing
// then waits for React, not for the test runner to transform the screen's modules.
import "../OpenCashScreen";
import "../PairingScreen";
import "../RevokedScreen";
import "../sale/SaleScreen";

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
    loadSessionState: vi.fn((db: LocalDb) => loadSessionState(db)),
    resetBootHealth: vi.fn(async () => undefined),
    settleAtStart: vi.fn(async () => undefined),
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
