// The sale screen's side of the "Menu do caixa": the context its entries act on,
// built from what the screen lends, and the view of whichever menu dialog is open.
import { useCallback, useMemo, useRef, type MutableRefObject, type ReactNode } from "react";
import type { LocalDb } from "../../data/localDb";
import { defaultLabelPrinterSettings } from "../../devices/labels";
import { keyLabel, type ShortcutMap } from "../../domain/keymap";
import { newSale, type Sale } from "../../domain/sale";
import type { ToneName } from "../../devices/tones";
import { findRemoteSales } from "../../sync/remoteSales";
import { completeReturn } from "../completeReturn";
import { openCustomerDisplay } from "../display/displayChannel";
import type { HardwareReading } from "../HardwareTestDialog";
import { hardwareTestActions } from "../hardwareTestActions";
import { cashMenuEntries, menuRunner, type CashMenuId } from "./cashMenu";
import { isCashMenuDialog, type CashMenuContext, type CashMenuDialog } from "./cashMenuContext";
import { recordCashMovementFromScreen } from "./cashMovementEntry";
import { CashMenuView } from "./CashMenuView";
import type { SaleDevices } from "./saleDevices";
import type { ReceiptOptions } from "./salePrinting";
import type { SaleSession } from "./saleSession";
import { zClosingRunner } from "./zClosing";

/** What the sale screen lends to its menu. */
export interface CashMenuScreen {
  readonly db: LocalDb;
  readonly sessionRef: MutableRefObject<SaleSession>;
  readonly devicesRef: MutableRefObject<SaleDevices>;
  readonly saleRef: MutableRefObject<Sale | null>;
  readonly saving: MutableRefObject<Promise<void>>;
  readonly zClosed: MutableRefObject<boolean>;
  readonly keymap: ShortcutMap;
  /** Whether the camera reader is on, and the switch. */
  readonly cameraOn: boolean;
  toggleCamera(): void;
  /** The hardware test's readings (newest first), kept by the screen, and text typed into the test. */
  readonly hardwareReadings: readonly HardwareReading[];
  addTypedReading(text: string): void;
  /** Sends a job to the receipt printer without holding the screen. */
  printJob(job: Uint8Array, successText: string | null): Promise<boolean> | void;
  /** Prints a sale's receipt (its DANFE NFC-e when `nfce` is given). */
  printReceipt(record: Sale, options: ReceiptOptions): Promise<boolean> | void;
  updateSale(change: (sale: Sale) => Sale): boolean;
  showSale(sale: Sale): void;
  say(text: string, tone?: ToneName): void;
  signalFeedback(tone: ToneName): void;
  openDialog(dialog: CashMenuDialog): void;
  closeDialog(): void;
  /** Runs another action of the screen (the seller picker is the action vendedor). */
  runAction(action: string): void;
  /** Offers the customer's benefits and points (`menu` set from the menu); true when it opened something. */
  offerBenefits?: (customerId: string, menu: boolean) => Promise<boolean>;
  onSync(): void | Promise<void>;
  onLogout(): void;
  onCashClosed(): void;
}

export interface CashMenu {
  /** Opens the menu (the action menu). */
  open(): void;
  /** The open menu dialog drawn, or null when the open dialog is not one of the menu's. */
  view(dialog: { kind: string } | null): ReactNode;
}

export function useCashMenu(screen: CashMenuScreen): CashMenu {
  const screenRef = useRef(screen);
  screenRef.current = screen;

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
      printReceipt: (record, options) => void s().printReceipt(record, options),
      printJob: (job, successText) => void s().printJob(job, successText),
      setZClosed: (closed) => {
        s().zClosed.current = closed;
      },
      openSellerPicker: () => {
        s().closeDialog();
        s().runAction("vendedor");
      },
      offerBenefits: (customerId) => s().offerBenefits?.(customerId, true) ?? false,
      openCustomerDisplay,
      toggleCamera: () => s().toggleCamera(),
      onSync: () => s().onSync(),
      onLogout: () => s().onLogout(),
      now: () => s().devicesRef.current.now().getTime(),
    };
  }, [screen.db]);

  const confirmCount = useMemo(() => zClosingRunner(context), [context]);

  const runEntry = useMemo(() => menuRunner(context), [context]);
  const run = useCallback(
    (id: CashMenuId) => {
      void runEntry(id).catch((error: unknown) => {
        screenRef.current.say(error instanceof Error ? error.message : String(error), "erro");
      });
    },
    [runEntry],
  );

  const open = useCallback(() => screenRef.current.openDialog({ kind: "menu" }), []);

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
          cameraOn: screen.cameraOn,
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
          readings: screen.hardwareReadings,
          onTyped: screen.addTypedReading,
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
      const devices = screen.devicesRef.current;
      hardwareFor.current = {
        dialog,
        actions: hardwareTestActions({
          printer: session.printer,
          scaleDevice: session.scaleDevice,
          openScaleTransport: devices.openScaleTransport,
          print: devices.print,
        }),
      };
    }
    return hardwareFor.current.actions;
  }

  return { open, view };
}
