// The register's working screen: the sale in progress, the code field and the
// readers that feed it, the tally and the action bar.
// - saleController: one per mounted screen, plain TypeScript with no React. It holds
//   the screen's state (saleScreenState: the sale, read from kv and written back; the
//   dialog; the message and its tone; the feedback flash; the price check's text; the
//   latest session and devices, handed in as the props change) and the operations on it
//   (openDialog, closeDialog, say, updateSale…). A code goes to its line in a few direct
//   calls: a reader calls `routeCode` → codeRouting (routeCode decides where it goes) →
//   productChain's registerCode → addProduct (variant, serial, weight) →
//   checkStockThenAdd → updateSale. The screen subscribes (`useSyncExternalStore`) and
//   draws what the controller holds.
// - The hooks take the controller: readers (wedge, serial, camera) and codeField (Enter
//   in the code field, its focus) feed it codes; saleKeys: the window key handler;
//   screenActions: the action table, its dialogs' handlers (actionHandlers) and the cash
//   menu (useCashMenu, cashMenu); dialogAnswers: what the dialogs' answers do;
//   saleFinishing: payments and finishing, wired to fiscal and printing (salePrinting);
//   polls: the print polls; chargePasses; customerDisplay: the customer's window.
// - SalePanels and SaleDialogLayer: the drawing.
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { flushSync } from "react-dom";
import { defaultWedgeConfig, type WedgeConfig } from "../../devices/wedge";
import { defaultKeymap } from "../../domain/keymap";
import { operatorCan } from "../../domain/permissions";
import { activeLines } from "../../domain/sale";
import { CameraReader } from "../CameraReader";
import type { LastSaleSummary } from "../../checkout/finishSale";
import type { SaleScreenProps } from "../rootSession";
import { useAddFavorite, useCodeFieldFocus, useCodeFieldSubmit } from "./codeField";
import { useCustomerDisplay } from "./customerDisplay";
import { saleDialogAnswers } from "./dialogAnswers";
import { usePrintPolls } from "./polls";
import { useChargePasses } from "./chargePasses";
import { useCameraReader, useSerialReader, useWedge } from "./readers";
import { SaleController } from "./saleController";
import { realDevices, type SaleDevices } from "./saleDevices";
import { SaleDialogLayer } from "./SaleDialogLayer";
import { saleFinishing } from "./saleFinishing";
import { useSaleKeys } from "./saleKeys";
import { useFavoritesGiveWay } from "./favoritesGiveWay";
import { Announcements, FavoritesBar, SaleActionBar, SaleItems, SaleTally, SaleTopBar } from "./SalePanels";
import { salePrinting } from "./salePrinting";
import type { SaleSession } from "./saleSession";
import { useScreenActions } from "./screenActions";
import { useFavorites } from "./useFavorites";
import { useLoyaltyBalance } from "./useLoyaltyBalance";

export type { SaleSession } from "./saleSession";
export type { SaleDevices } from "./saleDevices";
export type { SaleDialog } from "./SaleDialogs";

export interface SaleScreenOwnProps {
  /** Keyboard-wedge configuration; the default (suffix Enter) when absent. */
  scanner?: WedgeConfig;
  devices?: Partial<SaleDevices>;
}

export const OPENING_SALE = "Abrindo a venda…";

export function SaleScreen({
  db,
  session,
  onSync,
  onLogout,
  onCashClosed,
  syncStatus,
  pendingUpdate,
  onBusyChange,
  scanner,
  devices: givenDevices,
}: SaleScreenProps<SaleSession> & SaleScreenOwnProps) {
  const devices = useMemo<SaleDevices>(() => ({ ...realDevices, ...givenDevices }), [givenDevices]);
  const [controller] = useState(() => new SaleController({ db, session, devices, drawNow: flushSync }));
  controller.setSession(session);
  controller.setDevices(devices);
  useEffect(() => controller.start(), [controller]);
  const { sale, dialog, message, messageTone, feedback, priceCheckText } = useSyncExternalStore(controller.subscribe, controller.getState);
  const { focusCodeField } = controller;

  /** The screen's printing operations (the cash menu's reprint and tests use them too). */
  const printing = useMemo(() => salePrinting(controller), [controller]);
  useEffect(() => void printing.receiptLogo(), [printing]);
  const favorites = useFavorites(db, session.favorites, session.lastSyncAt ?? null);
  const fidelidade = session.fidelidade ?? null;
  const customerBalance = useLoyaltyBalance(db, sale?.customer?.id ?? null, fidelidade);

  // The register is busy (no update installs) with an active line or a dialog open.
  const busy = (sale !== null && activeLines(sale).length > 0) || dialog !== null;
  useEffect(() => onBusyChange(busy), [busy, onBusyChange]);

  const [lastSale, setLastSale] = useState<LastSaleSummary | null>(null);
  useCustomerDisplay(sale, controller, session.storeInfo?.name ?? "", lastSale);
  // The end of the last sale stays on screen and on the customer's side until the next
  // sale takes its first item; a sale held or cancelled later does not bring it back.
  const saleHasLines = (sale?.lines.length ?? 0) > 0;
  useEffect(() => {
    if (saleHasLines) setLastSale(null);
  }, [saleHasLines]);

  const [coarsePointer] = useState(() => typeof window.matchMedia === "function" && window.matchMedia("(pointer: coarse)").matches);
  const camera = useCameraReader(controller);
  const keymap = session.keymap ?? defaultKeymap;
  const actions = useScreenActions({ controller, printing, camera, keymap, onSync, onLogout, onCashClosed });
  const answers = useMemo(() => saleDialogAnswers(controller), [controller]);
  const finishing = useMemo(() => saleFinishing(controller, printing, setLastSale), [controller, printing]);

  const addFavorite = useAddFavorite(controller);
  const favoritesGiveWay = useFavoritesGiveWay(sale?.lines.length ?? 0);
  useSaleKeys({ controller, keymap, favorites, addFavorite, actions: actions.saleActions, runActionNow: actions.runActionNow });
  // Enter under the not-found dialog, then the wedge: both on the document, in that order.
  useWedge(scanner ?? defaultWedgeConfig, controller);
  const submitCode = useCodeFieldSubmit(controller);
  useSerialReader(session.serialScanner, controller);
  usePrintPolls(controller, session, devices);
  useChargePasses(controller, finishing.addSalePayment);
  useCodeFieldFocus(controller, sale !== null, dialog);

  if (sale === null) {
    return (
      <main className="start">
        <p className="hint" role="status">
          {OPENING_SALE}
        </p>
      </main>
    );
  }

  return (
    <div className="pdv">
      <SaleTopBar session={session} pendingUpdate={pendingUpdate} syncStatus={syncStatus} onSync={onSync} />
      <Announcements comunicados={session.comunicados ?? []} />
      <div className="sale" data-feedback={feedback ?? undefined}>
        <section className="register" aria-label="Venda" data-crowded={favoritesGiveWay.crowded || undefined}>
          <form className="code" onSubmit={submitCode}>
            <label htmlFor="code">Código</label>
            <input
              ref={controller.codeField}
              id="code"
              name="code"
              autoComplete="off"
              placeholder="Bipe ou digite o código"
              aria-describedby="sale-message"
              onKeyDown={(event) => {
                if (event.key === "Tab") event.preventDefault();
              }}
            />
            {coarsePointer && (
              <button
                type="button"
                className="btn"
                tabIndex={-1}
                aria-pressed={camera.cameraOn}
                onClick={() => {
                  camera.toggleCamera();
                  focusCodeField();
                }}
              >
                Câmera
              </button>
            )}
          </form>
          {camera.cameraOn && (
            <CameraReader
              onCode={camera.routeCameraCode}
              onClose={() => {
                camera.closeCamera();
                focusCodeField();
              }}
            />
          )}
          <p id="sale-message" className="message" aria-live="polite" data-tone={messageTone ?? undefined}>
            {message}
          </p>
          <FavoritesBar favorites={favorites} onPick={addFavorite} />
          <SaleItems sale={sale} onOverflow={favoritesGiveWay.onOverflow} />
        </section>
        <SaleTally sale={sale} lastSale={lastSale} fidelidade={fidelidade} customerBalance={customerBalance} payKey={keymap.pagamento} />
      </div>
      <SaleActionBar actions={actions.saleActions} keymap={keymap} onRun={actions.runActionNow} />
      <SaleDialogLayer
        dialog={dialog}
        dialogBox={controller.dialogBox}
        db={db}
        session={session}
        sale={sale}
        devices={devices}
        keymap={keymap}
        priceCheckText={priceCheckText}
        closeDialog={controller.closeDialog}
        finishing={finishing}
        printReceipt={printing.printReceipt}
        cashMenu={actions.cashMenu}
        answers={answers}
        actionHandlers={actions.actionHandlers}
        canRegister={session.operator !== null && operatorCan(session.operator, "produtos.editar")}
      />
    </div>
  );
}
