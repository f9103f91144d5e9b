// The page side of the host's updater service.
import { invokeService, type ServiceCall } from "./invoke";

/** A release the update endpoint offers for the running program. */
export interface Release {
  /** The offered version. */
  version: string;
  /** The running program's version. */
  currentVersion: string;
  /** Publication date as the release document gives it, or null. */
  date: string | null;
  /** Release notes, or null. */
  notes: string | null;
}

/** Request headers the updater adds to its own requests (authorization, x-varu-rollback). */
export type UpdaterHeaders = Record<string, string>;

/**
 * Asks the configured update endpoint whether a release is offered for the running
 * version. Null when the endpoint offers nothing or only the running version.
 */
export function checkRelease(headers: UpdaterHeaders, call: ServiceCall = invokeService): Promise<Release | null> {
  return call<Release | null>("updater", "check", { headers });
}

/**
 * Downloads the release that the last check found (it must be `version`),
 * verifies its signature and installs it. On success the program ends (and starts
 * again when `restart` is set), so the call normally never settles; it resolves
 * only when the install returned without ending the program.
 */
export function downloadAndInstall(version: string, headers: UpdaterHeaders, restart: boolean, call: ServiceCall = invokeService): Promise<void> {
  return call<void>("updater", "download_and_install", { version, headers, restart });
}
