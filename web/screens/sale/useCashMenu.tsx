// The sale screen's side of the "Menu do caixa": the context its entries act on,
// built from what the screen lends, and the view of whichever menu dialog is open.
import { useCallback, useMemo, useRef, type ReactNode } from "react";
import { defaultLabelPrinterSettings } from "../../devices/labels";
import { keyLabel, type ShortcutMap } from "../../domain/keymap";
import { newSale } from "../../domain/sale";
import { findRemoteSales } from "../../sync/remoteSales";
import { completeReturn } from "../completeReturn";
import { openCustomerDisplay } from "../display/displayChannel";
import { hardwareTestActions } from "../hardwareTestActions";
import { cashMenuEntries, menuRunner, type CashMenuId } from "./cashMenu";
import { isCashMenuDialog, type CashMenuContext, type CashMenuDialog } from "./cashMenuContext";
import { recordCashMovementFromScreen } from "./cashMovementEntry";
import { CashMenuView } from "./CashMenuView";
import type { SaleController } from "./saleController";
import type { SalePrinting } from "./salePrinting";
import type { SaleSession } from "./saleSession";
import { newId } from "../../data/ids";
import { zClosingRunner } from "./zClosing";

/** What the sale screen lends to its menu beyond its controller. */
export interface CashMenuScreen extends Pick<SalePrinting, "printJob" | "printReceipt"> {
  readonly controller: SaleController;
  readonly keymap: ShortcutMap;
  /** Whether the camera reader is on, and the switch. */
  readonly cameraOn: boolean;
  toggleCamera(): void;
  /** Runs another action of the screen (the seller picker is the action vendedor). */
  runAction(action: string): void;
  onSync(): void | Promise<void>;
  onLogout(): void;
  onCashClosed(): void;
}

/** The open menu dialog drawn, or null when the open dialog is not one of the menu's. */
export type CashMenu = (dialog: { kind: string } | null) => ReactNode;

export function useCashMenu(screen: CashMenuScreen): CashMenu {
  const screenRef = useRef(screen);
  screenRef.current = screen;

  const { controller } = screen;
  const context = useMemo<CashMenuContext>(() => {
    const s = () => screenRef.current;
    return {
      db: controller.db,
      session: () => controller.session,
      sale: () => controller.sale,
      updateSale: controller.updateSale,
      showSale: controller.showSale,
      newSale: () => newSale(newId()),
      settled: () => controller.saving,
      say: controller.say,
      sound: controller.signalFeedback,
      openDialog: controller.openDialog,
      closeDialog: controller.closeDialog,
      printReceipt: (record, options) => void s().printReceipt(record, options),
      printJob: (job, successText) => void s().printJob(job, successText),
      setZClosed: (closed) => {
        controller.zClosed = closed;
      },
      openSellerPicker: () => {
        controller.closeDialog();
        s().runAction("vendedor");
      },
      offerBenefits: (customerId) => controller.offerBenefits(customerId, true),
      openCustomerDisplay,
      toggleCamera: () => s().toggleCamera(),
      onSync: () => s().onSync(),
      onLogout: () => s().onLogout(),
      now: () => controller.devices.now().getTime(),
    };
  }, [controller]);

  const confirmCount = useMemo(() => zClosingRunner(context), [context]);

  const runEntry = useMemo(() => menuRunner(context), [context]);
  const run = useCallback(
    (id: CashMenuId) => {
      void runEntry(id).catch((error: unknown) => {
        controller.say(error instanceof Error ? error.message : String(error), "erro");
      });
    },
    [controller, runEntry],
  );

  const view = (dialog: { kind: string } | null): ReactNode => {
    if (!isCashMenuDialog(dialog)) return null;
    const session = controller.session;
    const printer = session.printer ?? { tipo: "nenhuma", largura: 80 };
    return (
      <CashMenuView
        dialog={dialog}
        db={controller.db}
        entries={cashMenuEntries({
          sale: controller.sale,
          taxaServicoPct: session.taxaServicoPct ?? 0,
          vendedorKey: keyLabel(screen.keymap.vendedor ?? ""),
          cameraOn: screen.cameraOn,
        })}
        onSelect={run}
        onClose={controller.closeDialog}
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
                db: controller.db,
                printer,
                storeName: session.storeInfo?.name ?? "",
                terminalName: session.terminalName ?? null,
                operatorName: session.operator?.name ?? null,
                closeDialog: controller.closeDialog,
                sound: controller.signalFeedback,
                showMessage: (text) => controller.say(text),
              },
              ret,
              returnable,
            ),
          findRemoteSales: (venda) => findRemoteSales({ db: controller.db, fetch: controller.devices.fetch }, venda),
        }}
        hardware={{
          readings: controller.getState().hardwareReadings,
          onTyped: controller.addTypedReading,
          ...hardwareActions(dialog, session),
        }}
        labels={{
          settings: session.etiquetadora ?? defaultLabelPrinterSettings,
          onPrinted: (text) => {
            controller.closeDialog();
            controller.say(text, "sucesso");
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
      const devices = controller.devices;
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

  return view;
}
