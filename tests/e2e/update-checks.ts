// Page-side steps of the update end-to-end run: pair the register with the cloud,
// take the cloud's offer and hand it to the host's updater.
import { kvGet, kvKeys } from "../../web/data/kv";
import type { LocalDb } from "../../web/data/localDb";
import { runMigrations } from "../../web/data/migrations";
import { errorText } from "../../web/shell/errorText";
import { invokeService } from "../../web/shell/invoke";
import { desktopLocalDb } from "../../web/data/hostSql";
import { checkRelease } from "../../web/shell/updater";
import { pairTerminal } from "../../web/sync/pairing";
import { checkForUpdate } from "../../web/sync/update";
import { installUpdate } from "../../web/update/installUpdate";

let opened: Promise<LocalDb> | null = null;
function registerDb(): Promise<LocalDb> {
  opened ??= (async () => {
    const db = await desktopLocalDb(invokeService);
    await runMigrations(db);
    return db;
  })();
  return opened;
}

const context = async () => ({ db: await registerDb(), fetch: globalThis.fetch.bind(globalThis) });

/** Pairs the register's database with the cloud. */
async function pairForUpdate(serverUrl: string, code: string): Promise<void> {
  await pairTerminal({ ...(await context()), serverUrl, code });
}

/**
 * Takes the cloud's offer and runs the install. With `wait` the outcome is the
 * answer (a refused package rejects with the updater's text); without it the
 * install is left running (the program ends) and the offer is the answer.
 */
async function installOffered(wait: boolean): Promise<unknown> {
  const ctx = await context();
  const offer = await checkForUpdate(ctx);
  if (!offer) return "sem oferta";
  const token = (await kvGet(ctx.db, kvKeys.deviceToken)) ?? "";
  const installing = installUpdate(offer, token);
  if (wait)
    return installing.then(
      (result) => result,
      (error: unknown) => ({ falhou: errorText(error) }),
    );
  installing.catch(() => undefined);
  return offer;
}

/** The updater's check with the register's device token. */
async function checkWithToken(): Promise<unknown> {
  const token = (await kvGet((await context()).db, kvKeys.deviceToken)) ?? "";
  return checkRelease({ authorization: "Bearer " + token });
}

export const updateChecks = { pairForUpdate, installOffered, checkWithToken };
