// Installing a program update the cloud offered, through the host's updater.
import type { UpdateOffer } from "../records/cloudRecords";
import { restart as restartProgram } from "../shell/process";
import { checkRelease, downloadAndInstall, type Release, type UpdaterHeaders } from "../shell/updater";

/** What the host offers the page for an update; the real host by default. */
export interface UpdaterPort {
  check(headers: UpdaterHeaders): Promise<Release | null>;
  downloadAndInstall(version: string, headers: UpdaterHeaders, restart: boolean): Promise<void>;
  restart(): Promise<void>;
}

export const hostUpdater: UpdaterPort = {
  check: (headers) => checkRelease(headers),
  downloadAndInstall: (version, headers, restart) => downloadAndInstall(version, headers, restart),
  restart: () => restartProgram(),
};

/**
 * How an install that returned ended: `no-release` when the updater found nothing
 * to install (nothing changed), `installed` when the release was installed and the
 * program was asked to start again.
 */
export type InstallResult = { kind: "no-release" } | { kind: "installed"; version: string };

/** The headers of the updater's requests for this offer. */
export function updaterHeaders(offer: UpdateOffer, deviceToken: string): UpdaterHeaders {
  const headers: UpdaterHeaders = { authorization: "Bearer " + deviceToken };
  if (offer.downgrade === true) headers["x-varu-rollback"] = "1";
  return headers;
}

/**
 * Checks, downloads, verifies and installs the release for `offer`. Normally the
 * program ends during the install; when the install returns, the program is asked
 * to restart and the result says whether anything was installed. Fails with the
 * updater's text when the check, the download, the signature or the install fails.
 */
export async function installUpdate(offer: UpdateOffer, deviceToken: string, updater: UpdaterPort = hostUpdater): Promise<InstallResult> {
  const headers = updaterHeaders(offer, deviceToken);
  const release = await updater.check(headers);
  if (!release) return { kind: "no-release" };
  await updater.downloadAndInstall(release.version, headers, true);
  // Installed: the new version runs from the next start even if this restart fails.
  await updater.restart().catch(() => undefined);
  return { kind: "installed", version: release.version };
}
