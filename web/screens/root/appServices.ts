// The page's real services for the application root.
import { carryCheckout } from "../../checkout/carry";
import { resetBootHealth } from "../../data/bootHealth";
import { openTefTransport } from "../../devices/tefTransport";
import { settleTefBooks } from "../../checkout/tef";
import { errorText } from "../../shell/errorText";
import { loadSessionState, type SessionState } from "../../app/sessionState";
import { runSyncCycle, syncStatusText } from "../../sync/cycle";
import { checkForUpdate } from "../../sync/update";
import { runInstallCheck } from "../../update/installCheck";
import { rollBackAfterFailedStart, rollbackWanted, startApp } from "../../update/startApp";
import type { AppServices } from "./AppRoot";

export const appServices: AppServices<SessionState> = {
  startApp,
  rollbackWanted,
  loadSessionState: (db) => loadSessionState(db),
  resetBootHealth,
  synchronise: async (context) => {
    // A TEF exchange a stop left unsettled is carried to its end at each cycle as well.
    await settleTefBooks({ db: context.db, openTef: openTefTransport, now: Date.now }, { atStart: false, waitMs: 2000 }).catch((error: unknown) =>
      console.error("acerto do TEF falhou:", errorText(error)),
    );
    // The charges and fiscal documents still open are carried on before the push, so what they write goes out with it.
    await carryCheckout(context, Date.now);
    return syncStatusText(await runSyncCycle(context));
  },
  checkForUpdate,
  runInstallCheck,
  // The TEF manager may not be running: a confirmation it has not taken is waited for briefly.
  // The pending charges and fiscal documents are carried on in the background: a cloud that hangs never holds the start.
  settleAtStart: async (db) => {
    await settleTefBooks({ db, openTef: openTefTransport, now: Date.now }, { atStart: true, waitMs: 2000 });
    void carryCheckout({ db, fetch: (input, init) => fetch(input, init) }, Date.now);
  },
  rollBackAfterFailedStart: (fetch) => rollBackAfterFailedStart(fetch),
  // The page's own request function, called unbound as the platform wants it.
  fetch: (input, init) => fetch(input, init),
  now: Date.now,
};
