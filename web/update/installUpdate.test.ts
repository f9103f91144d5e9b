import { describe, expect, it } from "vitest";
import type { Release } from "../shell/updater";
import { nextPatchVersion } from "../../config/version";
import { frontendVersion } from "../sync/frontendVersion";
import { installUpdate, type UpdaterPort } from "./installUpdate";

// The release offered: one patch above this program.
const nextVersion = nextPatchVersion(frontendVersion);

/** A stand-in for the host's updater that records what the page asked. */
function recordingUpdater(release: Release | null, failures: { check?: string; install?: string } = {}) {
  const calls: unknown[][] = [];
  const updater: UpdaterPort = {
    async check(headers) {
      calls.push(["check", headers]);
      if (failures.check) throw failures.check;
      return release;
    },
    async downloadAndInstall(version, headers, restart) {
      calls.push(["downloadAndInstall", version, headers, restart]);
      if (failures.install) throw failures.install;
    },
    async restart() {
      calls.push(["restart"]);
    },
  };
  return { updater, calls };
}

const release = (version: string): Release => ({ version, currentVersion: frontendVersion, date: null, notes: null });

describe("installUpdate", () => {
  it.each([
    { offer: { version: nextVersion, downgrade: false }, headers: { authorization: "Bearer tok" } },
    { offer: { version: nextVersion }, headers: { authorization: "Bearer tok" } },
    { offer: { version: "1.0.9", downgrade: true }, headers: { authorization: "Bearer tok", "x-varu-rollback": "1" } },
  ])("checks and installs $offer.version with $headers, then asks for a restart", async ({ offer, headers }) => {
    const { updater, calls } = recordingUpdater(release(offer.version));
    await expect(installUpdate(offer, "tok", updater)).resolves.toEqual({ kind: "installed", version: offer.version });
    expect(calls).toEqual([["check", headers], ["downloadAndInstall", offer.version, headers, true], ["restart"]]);
  });

  it("sends an empty bearer when the register has no token", async () => {
    const { updater, calls } = recordingUpdater(null);
    await installUpdate({ version: nextVersion }, "", updater);
    expect(calls[0]).toEqual(["check", { authorization: "Bearer " }]);
  });

  it("answers no-release and installs nothing when the updater finds no release", async () => {
    const { updater, calls } = recordingUpdater(null);
    await expect(installUpdate({ version: nextVersion }, "tok", updater)).resolves.toEqual({ kind: "no-release" });
    expect(calls.map((c) => c[0])).toEqual(["check"]);
  });

  it.each([
    { failures: { check: "falha de rede" }, steps: ["check"] },
    { failures: { install: "assinatura inválida" }, steps: ["check", "downloadAndInstall"] },
  ])("fails with the updater's text ($failures) and asks for no restart", async ({ failures, steps }) => {
    const { updater, calls } = recordingUpdater(release(nextVersion), failures);
    await expect(installUpdate({ version: nextVersion }, "tok", updater)).rejects.toBe(failures.check ?? failures.install);
    expect(calls.map((c) => c[0])).toEqual(steps);
  });
});
