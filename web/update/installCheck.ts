// The application root's update-install check: while the cloud's offer is
// pending, install it at the first moment the register allows, once per version
// and page life.
import type { LocalDb } from "../data/localDb";
import { activeLines, loadCurrentSale } from "../domain/sale";
import type { UpdateOffer } from "../records/cloudRecords";
import { hostUpdater, installUpdate, type UpdaterPort } from "./installUpdate";
import { canInstallUpdate, type UpdateTimeWindow } from "./updateWindow";
import { newId } from "../data/ids";

export interface InstallCheckInput {
  db: LocalDb;
  offer: UpdateOffer;
  window: UpdateTimeWindow;
  cashOpen: boolean;
  /** The version of the last offer whose install was started in this page life. */
  lastInstallVersion: string | null;
  /** The device token (kv `device_token`), the empty text when absent. */
  deviceToken: string;
  now: Date | number;
  /** Called before the install starts: the root keeps the version as `lastInstallVersion`. */
  onInstallStarted(version: string): void;
  updater?: UpdaterPort;
}

/**
 * What the check did and what the root shows:
 * - `waiting`: not now (a sale in progress, the cash open outside the window) or this version was already tried;
 * - `installed`: the install returned after installing; show `status` and forget the offer;
 * - `no-release`: the updater found nothing to install; forget the offer, show nothing (nothing was installed);
 * - `failed`: the updater failed; show nothing, keep the offer (it is not tried again in this page life).
 */
export type InstallCheckOutcome = { kind: "waiting" } | { kind: "installed"; status: string } | { kind: "no-release" } | { kind: "failed"; error: unknown };

export async function runInstallCheck(input: InstallCheckInput): Promise<InstallCheckOutcome> {
  const sale = await loadCurrentSale(input.db, newId());
  const allowed = canInstallUpdate({
    now: input.now,
    window: input.window,
    cashOpen: input.cashOpen,
    saleInProgress: activeLines(sale).length > 0,
  });
  if (!allowed || input.offer.version === input.lastInstallVersion) return { kind: "waiting" };
  input.onInstallStarted(input.offer.version);
  try {
    const result = await installUpdate(input.offer, input.deviceToken, input.updater ?? hostUpdater);
    if (result.kind === "no-release") return { kind: "no-release" };
    return { kind: "installed", status: "Atualização " + input.offer.version + " instalada" };
  } catch (error) {
    return { kind: "failed", error };
  }
}
