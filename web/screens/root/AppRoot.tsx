// The root of the window `main`: starts the application, keeps the session state,
// shows exactly one screen, synchronises on its cadence and installs an offered
// update when the register is idle.
import {
  Component,
  lazy,
  Suspense,
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type ComponentType,
  type ErrorInfo,
  type ReactNode,
} from "react";
import { kvGet, kvKeys } from "../../data/kv";
import type { LocalDb } from "../../data/localDb";
import { setCurrentOperator } from "../../domain/operatorCurrent";
import { loadCurrentSale } from "../../domain/sale/store";
import { activeLines } from "../../domain/sale/totals";
import { errorText } from "../../shell/errorText";
import type { CloudContext } from "../../sync/apiFetch";
import type { UpdateOffer } from "../../records/cloudRecords";
import { frontendVersion } from "../../sync/frontendVersion";
import type { PullProgress } from "../../sync/pull";
import { unpairTerminal } from "../../sync/pairing";
import { applyBrandTheme } from "../../styles/brandTheme";
import type { InstallCheckInput, InstallCheckOutcome } from "../../update/installCheck";
import { ProductLogo } from "../components/ProductLogo";
import { LoginScreen } from "../LoginScreen";
import type { RootSession, SaleScreenProps } from "../rootSession";
import { KeptAsideNotice } from "../KeptAsideNotice";
import { OrphanChargesNotice } from "../OrphanChargesNotice";
import { StartScreen } from "../StartScreen";
import { catalogProgressText, OFFLINE_UNCOUNTED, shownSyncStatus, SYNCING } from "../syncStatus";
import { newId } from "../../data/ids";

// Only what the first screen needs is loaded before it draws: the PIN screen (and the
// start screen before it) come with the page; the other screens, the sale screen with
// its dialogs, payment and printing above all, are loaded apart, and asked for as soon
// as the first screen has drawn (`preloadScreens`), so they are at hand when wanted.
const loadSaleScreen = () => import("../sale/SaleScreen");
const loadOpenCashScreen = () => import("../OpenCashScreen");
const loadPairingScreen = () => import("../PairingScreen");
const loadRevokedScreen = () => import("../RevokedScreen");
const SaleScreen = lazy(() => loadSaleScreen().then((m) => ({ default: m.SaleScreen })));
const OpenCashScreen = lazy(() => loadOpenCashScreen().then((m) => ({ default: m.OpenCashScreen })));
const PairingScreen = lazy(() => loadPairingScreen().then((m) => ({ default: m.PairingScreen })));
const RevokedScreen = lazy(() => loadRevokedScreen().then((m) => ({ default: m.RevokedScreen })));

/** Asks for the screens loaded apart; a failed load is asked again when its screen is shown. */
function preloadScreens(): void {
  for (const load of [loadSaleScreen, loadOpenCashScreen, loadPairingScreen, loadRevokedScreen]) void load().catch(() => undefined);
}

/** The application's services the root runs; the page's real ones in production. */
export interface AppServices<S extends RootSession = RootSession> {
  /** Opens and migrates the database, records the start; memoised. */
  startApp(): Promise<LocalDb>;
  /** Whether this start asked for a rollback (read after `startApp`). */
  rollbackWanted(): boolean;
  loadSessionState(db: LocalDb): Promise<S>;
  resetBootHealth(db: LocalDb, version: string): Promise<void>;
  /**
   * One synchronisation cycle (push the outbox, pull the catalogue; a 401 marks the
   * register revoked), answered as the status line that words its outcome.
   */
  synchronise(context: CloudContext & { onProgress?: (progress: PullProgress) => void }): Promise<string>;
  checkForUpdate(context: CloudContext, rollback: boolean): Promise<UpdateOffer | null>;
  /** The update-install check (install when the register allows it, once per version and page life). */
  runInstallCheck(input: InstallCheckInput): Promise<InstallCheckOutcome>;
  /**
   * What a stop in the middle of a sale left unsettled, before the sale screen reads its
   * sale: card approvals waiting for their confirmation or undoing.
   */
  settleAtStart(db: LocalDb): Promise<void>;
  /** After a start that failed: asks the cloud for the version to return to when this start wished for it. */
  rollBackAfterFailedStart?(fetch: typeof globalThis.fetch): Promise<unknown>;
  fetch: typeof fetch;
  now(): number;
}

export interface AppRootProps<S extends RootSession = RootSession> {
  services: AppServices<S>;
  /** The sale screen; `SaleScreen` unless a test gives its own. */
  saleScreen?: ComponentType<SaleScreenProps<S>>;
  syncIntervalMs?: number;
  updateCheckMs?: number;
}

export const SYNC_INTERVAL_MS = 60_000;
export const UPDATE_CHECK_MS = 30_000;

/** The start screen telling why the register could not go on; `onBack`, when given, offers a way back. */
export function FailureNotice({ message, onBack }: { message: string; onBack?: () => void }) {
  return (
    <main className="start">
      <section className="start-card" role="alert">
        <ProductLogo altura={32} />
        <h1>O caixa não abriu</h1>
        <p className="hint">{"Recarregue a página. Se continuar, fale com o suporte (" + message + ")."}</p>
        {onBack && (
          <button type="button" className="btn primary" onClick={onBack} autoFocus>
            Voltar ao caixa
          </button>
        )}
      </section>
    </main>
  );
}

/**
 * A screen that throws while drawing leaves the failure notice instead of a blank
 * window; "Voltar ao caixa" draws the screens again from a reloaded session. The
 * sale in progress lives in kv and is not touched.
 */
class ScreenBoundary extends Component<{ onBack: () => void; children: ReactNode }, { failure: string | null }> {
  state = { failure: null as string | null };

  static getDerivedStateFromError(error: unknown) {
    return { failure: errorText(error) };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("tela falhou ao desenhar:", errorText(error), info.componentStack ?? "");
  }

  render() {
    if (this.state.failure === null) return this.props.children;
    return <FailureNotice message={this.state.failure} onBack={this.props.onBack} />;
  }
}

export function AppRoot<S extends RootSession>({ services, saleScreen, syncIntervalMs = SYNC_INTERVAL_MS, updateCheckMs = UPDATE_CHECK_MS }: AppRootProps<S>) {
  const [db, setDb] = useState<LocalDb | null>(null);
  const [session, setSession] = useState<S | null>(null);
  const [syncStatus, setSyncStatus] = useState("");
  const [catalogProgress, setCatalogProgress] = useState<PullProgress | null>(null);
  // The instant of the last cycle that succeeded, and that instant once it is two cadences old.
  const [syncedAt, setSyncedAt] = useState<number | null>(null);
  const [staleSince, setStaleSince] = useState<number | null>(null);
  const [startFailure, setStartFailure] = useState<string | null>(null);
  const [revokedSaleInProgress, setRevokedSaleInProgress] = useState(false);
  const [pendingUpdate, setPendingUpdate] = useState<UpdateOffer | null>(null);
  const [boundaryKey, setBoundaryKey] = useState(0);

  const servicesRef = useRef(services);
  servicesRef.current = services;
  const dbRef = useRef<LocalDb | null>(null);
  const mounted = useRef(true);
  const syncing = useRef(false);
  const askedMeanwhile = useRef(false);
  const saleBusy = useRef(false);
  const lastInstallVersion = useRef<string | null>(null);

  const loadSession = useCallback(async (): Promise<void> => {
    const svc = servicesRef.current;
    const database = dbRef.current;
    if (!database) return;
    const next = await svc.loadSessionState(database);
    if (next.revoked) {
      const sale = await loadCurrentSale(database, newId());
      if (mounted.current) setRevokedSaleInProgress(activeLines(sale).length > 0);
    }
    if (mounted.current) setSession(next);
    await svc.resetBootHealth(database, frontendVersion);
  }, []);

  const checkUpdate = useCallback(async (database: LocalDb): Promise<void> => {
    const svc = servicesRef.current;
    try {
      const offer = await svc.checkForUpdate({ db: database, fetch: svc.fetch }, svc.rollbackWanted());
      if (mounted.current) setPendingUpdate((previous) => (sameOffer(previous, offer) ? previous : offer));
    } catch {
      // A failing update query changes nothing and shows nothing.
    }
  }, []);

  /**
   * One synchronisation cycle at a time (two pushes of the same events would race): a
   * timer tick due while a cycle runs is skipped; the operator's request (or the
   * pairing's) runs once that cycle has ended, so it is never lost.
   */
  const syncNow = useCallback(
    async (asked = true): Promise<void> => {
      const database = dbRef.current;
      if (!database) return;
      if (syncing.current) {
        if (asked) askedMeanwhile.current = true;
        return;
      }
      syncing.current = true;
      const svc = servicesRef.current;
      // The operators arrive ahead of a large catalogue (a pull whose size the cloud told):
      // the session is read again at once, so a register just paired reaches its login while
      // the catalogue goes on arriving. A routine pull is read once, at its end.
      let operatorsSeen = false;
      const onProgress = (progress: PullProgress) => {
        if (!mounted.current) return;
        setCatalogProgress(progress);
        if (progress.operators && progress.total !== null && !operatorsSeen) {
          operatorsSeen = true;
          void loadSession().catch((error: unknown) => console.error("sessão não recarregou com os operadores:", errorText(error)));
        }
      };
      const context = { db: database, fetch: svc.fetch, onProgress };
      try {
        if (mounted.current) setSyncStatus(SYNCING);
        let status: string;
        try {
          status = await svc.synchronise(context);
        } catch (error) {
          // The cycle words its own failures; this is a failure of the cycle itself.
          console.error("sincronização falhou:", errorText(error));
          status = OFFLINE_UNCOUNTED;
        }
        if (mounted.current) {
          setSyncStatus(status);
          setCatalogProgress(null);
          if (status.startsWith("Sincronizado")) {
            setSyncedAt(svc.now());
            setStaleSince(null);
          }
        }
        try {
          await loadSession();
        } catch (error) {
          console.error("sessão não recarregou após sincronizar:", errorText(error));
        }
        await checkUpdate(database);
      } finally {
        syncing.current = false;
      }
      if (askedMeanwhile.current && mounted.current) {
        askedMeanwhile.current = false;
        await syncNowRef.current();
      }
    },
    [loadSession, checkUpdate],
  );
  const syncNowRef = useRef(syncNow);
  syncNowRef.current = syncNow;

  // Start-up, once.
  useEffect(() => {
    mounted.current = true;
    let live = true;
    void (async () => {
      try {
        const database = await servicesRef.current.startApp();
        if (!live) return;
        await servicesRef.current.settleAtStart(database).catch((error: unknown) => console.error("acerto do início falhou:", errorText(error)));
        if (!live) return;
        dbRef.current = database;
        setDb(database);
        await loadSession();
        const state = await servicesRef.current.loadSessionState(database);
        if (live && state.paired) void syncNow(false);
      } catch (error) {
        if (!live) return;
        setStartFailure(errorText(error));
        // A version that keeps failing to start asks the cloud for the one before it.
        const svc = servicesRef.current;
        void svc.rollBackAfterFailedStart?.(svc.fetch).catch(() => undefined);
      }
    })();
    return () => {
      live = false;
      mounted.current = false;
    };
  }, [loadSession, syncNow]);

  // The brand colour follows the session (the default before it is loaded), set in the
  // commit that shows the session: no frame of the screen is drawn in the colour before.
  const brandColour = session?.brand?.color ?? null;
  useLayoutEffect(() => applyBrandTheme(brandColour), [brandColour]);

  // The 60-second cadence, while the register is paired.
  const paired = db !== null && session?.paired === true;
  useEffect(() => {
    if (!paired) return;
    const timer = setInterval(() => void syncNow(false), syncIntervalMs);
    return () => clearInterval(timer);
  }, [paired, syncNow, syncIntervalMs]);

  // "Sincronizado" follows the data: two cadences without a cycle that succeeded, and the
  // status says since when the cloud has not answered.
  useEffect(() => {
    if (syncedAt === null) return;
    const timer = setTimeout(() => setStaleSince(syncedAt), 2 * syncIntervalMs);
    return () => clearTimeout(timer);
  }, [syncedAt, syncIntervalMs]);

  // The update-install check: at once, every 30 s, and whenever the session or the offer changes.
  useEffect(() => {
    if (!db || !session || !pendingUpdate) return;
    let live = true;
    const offer = pendingUpdate;
    const check = async () => {
      // Idle only: the sale screen's work and a synchronisation in flight both hold it back.
      if (saleBusy.current || syncing.current) return;
      const svc = servicesRef.current;
      const outcome = await svc.runInstallCheck({
        db,
        offer,
        window: session.updateWindow,
        cashOpen: session.cash !== null,
        lastInstallVersion: lastInstallVersion.current,
        deviceToken: (await kvGet(db, kvKeys.deviceToken)) ?? "",
        now: svc.now(),
        onInstallStarted: (version) => {
          lastInstallVersion.current = version;
        },
      });
      if (!live) return;
      if (outcome.kind === "installed") {
        setSyncStatus(outcome.status);
        setPendingUpdate(null);
      } else if (outcome.kind === "no-release") {
        // Nothing was installed: the offer is dropped without a word.
        setPendingUpdate(null);
      }
    };
    const run = () => void check().catch(() => undefined);
    run();
    const timer = setInterval(run, updateCheckMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [db, session, pendingUpdate, updateCheckMs]);

  const logout = useCallback(async () => {
    const database = dbRef.current;
    if (!database) return;
    await setCurrentOperator(database, null);
    await loadSession();
  }, [loadSession]);

  const repair = useCallback(async () => {
    const database = dbRef.current;
    if (!database) return;
    await unpairTerminal(database);
    await loadSession();
  }, [loadSession]);

  const onBusyChange = useCallback((busy: boolean) => {
    saleBusy.current = busy;
  }, []);

  // A sale screen that went away while busy leaves nothing busy behind.
  const showingSale = session !== null && session.paired && session.operator !== null && session.cash !== null;
  useEffect(() => {
    if (!showingSale) saleBusy.current = false;
  }, [showingSale]);

  // Once the first screen has drawn, the screens loaded apart are asked for.
  const firstDrawn = session !== null;
  useEffect(() => {
    if (!firstDrawn) return;
    const timer = setTimeout(preloadScreens, 0);
    return () => clearTimeout(timer);
  }, [firstDrawn]);

  const drawAgain = useCallback(() => {
    setBoundaryKey((key) => key + 1);
    void loadSession().catch((error: unknown) => setStartFailure(errorText(error)));
  }, [loadSession]);

  if (startFailure !== null) return <FailureNotice message={startFailure} />;
  if (!db || !session) return <StartScreen />;

  const Sale = (saleScreen ?? SaleScreen) as ComponentType<SaleScreenProps<S>>;
  let screen: ReactNode;
  if (!session.paired) {
    screen = <PairingScreen db={db} onPaired={() => syncNow()} fetch={services.fetch} progress={catalogProgress} />;
  } else if (session.revoked && !revokedSaleInProgress) {
    screen = <RevokedScreen onRepair={() => void repair()} />;
  } else if (!session.operator) {
    screen = <LoginScreen db={db} session={session} onDone={loadSession} progress={catalogProgress} />;
  } else if (!session.cash) {
    screen = <OpenCashScreen db={db} session={session} operator={session.operator} onDone={loadSession} onLogout={logout} />;
  } else {
    screen = (
      <Sale
        key={session.operator.id + ":" + session.cash.id}
        db={db}
        session={session}
        onSync={() => void syncNow()}
        onLogout={() => void logout()}
        onCashClosed={() => void loadSession()}
        syncStatus={catalogProgress?.total != null && syncStatus === SYNCING ? catalogProgressText(catalogProgress) : shownSyncStatus(syncStatus, staleSince)}
        pendingUpdate={pendingUpdate}
        onBusyChange={onBusyChange}
      />
    );
  }
  return (
    <ScreenBoundary key={boundaryKey} onBack={drawAgain}>
      <Suspense fallback={<StartScreen />}>{screen}</Suspense>
      <OrphanChargesNotice db={db} operator={session.operator} now={services.now} />
      <KeptAsideNotice db={db} refresh={syncStatus} />
    </ScreenBoundary>
  );
}

function sameOffer(a: UpdateOffer | null, b: UpdateOffer | null): boolean {
  if (a === null || b === null) return a === b;
  return a.version === b.version && Boolean(a.downgrade) === Boolean(b.downgrade);
}
