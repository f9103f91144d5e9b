// The sale screen's side of the "Menu do caixa": the context its entries act on,
// built from what the screen lends; the hardware readings and the camera it keeps
// while mounted; and the view of whichever menu dialog is open.
import { useCallback, useMemo, useRef, useState, type MutableRefObject, type ReactNode } from "react";
import type { LocalDb } from "../../data/localDb";
import { defaultLabelPrinterSettings } from "../../devices/labels";
import type { ScannedCode } from "../../devices/wedge";
import { keyLabel, type ShortcutMap } from "../../domain/keymap";
import { newSale, type Sale } from "../../domain/sale";
import type { ToneName } from "../../domain/tones";
import { findRemoteSales } from "../../sync/remoteSales";
import { CameraReader } from "../CameraReader";
import { completeReturn } from "../completeReturn";
import { openCustomerDisplay } from "../display/displayChannel";
import { hardwareTestActions, useHardwareReadings } from "../hardwareTestActions";
import {
  cashMenuEntries,
  isCashMenuDialog,
  menuAction,
  recordCashMovementFromScreen,
  zClosingRunner,
  type CashMenuContext,
  type CashMenuDialog,
} from "./cashMenu";
import { CashMenuView } from "./CashMenuView";
import type { SaleDevices } from "./saleDevices";
import type { SalePrinting } from "./salePrinting";
import type { SaleSession } from "./saleSession";

/** What the sale screen lends to its menu. */
export interface CashMenuScreen {
  readonly db: LocalDb;
  readonly sessionRef: MutableRefObject<SaleSession>;
  readonly devicesRef: MutableRefObject<SaleDevices>;
  readonly saleRef: MutableRefObject<Sale | null>;
  readonly saving: MutableRefObject<Promise<void>>;
  readonly zClosed: MutableRefObject<boolean>;
  /** The screen's routing of a scanned code (the camera's codes go there too). */
  readonly routeRef: MutableRefObject<(code: ScannedCode) => Promise<void>>;
  readonly keymap: ShortcutMap;
  readonly printing: SalePrinting;
  updateSale(change: (sale: Sale) => Sale): boolean;
  showSale(sale: Sale): void;
  say(text: string, tone?: ToneName): void;
  signalFeedback(tone: ToneName): void;
  openDialog(dialog: CashMenuDialog): void;
  closeDialog(): void;
  /** Runs another action of the screen (the seller picker is the action vendedor). */
  runAction(action: string): void;
  /** Offers the customer's benefits and points from the menu; true when it opened something. */
  offerBenefits?: (customerId: string) => Promise<boolean>;
  onSync(): void | Promise<void>;
  onLogout(): void;
  onCashClosed(): void;
}

export interface CashMenu {
  /** Opens the menu (the action menu). */
  open(): void;
  /** A code scanned while the hardware test is open joins its readings. */
  addReading(scanned: ScannedCode): void;
  readonly cameraOn: boolean;
  /** The camera panel while the camera is on. */
  readonly cameraPanel: ReactNode;
  /** The open menu dialog drawn, or null when the open dialog is not one of the menu's. */
  view(dialog: { kind: string } | null): ReactNode;
}

export function useCashMenu(screen: CashMenuScreen): CashMenu {
  const screenRef = useRef(screen);
  screenRef.current = screen;
  const [cameraOn, setCameraOn] = useState(false);
  const cameraRef = useRef(false);
  cameraRef.current = cameraOn;
  const readings = useHardwareReadings();

  const context = useMemo<CashMenuContext>(() => {
    const s = () => screenRef.current;
    return {
      db: screen.db,
      session: () => s().sessionRef.current,
      sale: () => s().saleRef.current,
      updateSale: (change) => s().updateSale(change),
      showSale: (sale) => s().showSale(sale),
      newSale,
      settled: () => s().saving.current,
      say: (text, tone) => s().say(text, tone),
      sound: (tone) => s().signalFeedback(tone),
      openDialog: (dialog) => s().openDialog(dialog),
      closeDialog: () => s().closeDialog(),
      printReceipt: (record, options) => s().printing.printReceipt(record, options),
      printJob: (job, successText) => s().printing.printJob(job, successText),
      setZClosed: (closed) => {
        s().zClosed.current = closed;
      },
      openSellerPicker: () => {
        s().closeDialog();
        s().runAction("vendedor");
      },
      offerBenefits: (customerId) => s().offerBenefits?.(customerId) ?? false,
      openCustomerDisplay,
      toggleCamera: () => setCameraOn((on) => !on),
      onSync: () => s().onSync(),
      onLogout: () => s().onLogout(),
      now: () => s().devicesRef.current.now().getTime(),
    };
  }, [screen.db]);

  const confirmCount = useMemo(() => zClosingRunner(context), [context]);

  const run = useCallback(
    (id: Parameters<typeof menuAction>[0]) => {
      void menuAction(id, context).catch((error: unknown) => {
        screenRef.current.say(error instanceof Error ? error.message : String(error), "erro");
      });
    },
    [context],
  );

  const open = useCallback(() => screenRef.current.openDialog({ kind: "menu" }), []);

  const onCameraCode = useCallback((code: string) => {
    void screenRef.current.routeRef.current({ code, durationMs: 0, length: code.length });
  }, []);

  const cameraPanel = cameraOn ? <CameraReader onCode={onCameraCode} onClose={() => setCameraOn(false)} /> : null;

  const view = (dialog: { kind: string } | null): ReactNode => {
    if (!isCashMenuDialog(dialog)) return null;
    const session = screen.sessionRef.current;
    const printer = session.printer ?? { tipo: "nenhuma", largura: 80 };
    return (
      <CashMenuView
        dialog={dialog}
        db={screen.db}
        entries={cashMenuEntries({
          sale: screen.saleRef.current,
          taxaServicoPct: session.taxaServicoPct ?? 0,
          vendedorKey: keyLabel(screen.keymap.vendedor ?? ""),
          cameraOn,
        })}
        onSelect={run}
        onClose={screen.closeDialog}
        onCashClosed={screen.onCashClosed}
        onMovement={(type, amount, reason) => recordCashMovementFromScreen(context, type, amount, reason)}
        onCount={confirmCount}
        returns={{
          session: {
            valeDias: session.valeDias ?? 30,
            cash: session.cash ? { id: session.cash.id } : null,
            terminalId: session.terminalId,
            storeId: session.storeId,
          },
          operator: session.operator,
          onDone: (ret, returnable) =>
            completeReturn(
              {
                db: screen.db,
                printer,
                storeName: session.storeInfo?.name ?? "",
                terminalName: session.terminalName ?? null,
                operatorName: session.operator?.name ?? null,
                closeDialog: screen.closeDialog,
                sound: screen.signalFeedback,
                showMessage: (text) => screen.say(text),
              },
              ret,
              returnable,
            ),
          findRemoteSales: (venda) => findRemoteSales({ db: screen.db, fetch: screen.devicesRef.current.fetch }, venda),
        }}
        hardware={{
          readings: readings.readings,
          onTyped: readings.addTyped,
          ...hardwareActions(dialog, session),
        }}
        labels={{
          settings: session.etiquetadora ?? defaultLabelPrinterSettings,
          onPrinted: (text) => {
            screen.closeDialog();
            screen.say(text, "sucesso");
          },
        }}
      />
    );
  };

  // The test's actions are made once per opening of the dialog (a scale transport opens then).
  const hardwareFor = useRef<{ dialog: object; actions: ReturnType<typeof hardwareTestActions> } | null>(null);
  function hardwareActions(dialog: CashMenuDialog, session: SaleSession) {
    if (dialog.kind !== "hardware") return {};
    if (hardwareFor.current?.dialog !== dialog) {
      hardwareFor.current = { dialog, actions: hardwareTestActions({ printer: session.printer, scaleDevice: session.scaleDevice }) };
    }
    return hardwareFor.current.actions;
  }

  return { open, addReading: readings.addScanned, cameraOn, cameraPanel, view };
}
