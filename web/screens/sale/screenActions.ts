// The sale screen's actions wired to it: the action table (the bar and the key map
// run it), the handlers of the actions' dialogs, and the cash menu with what its
// entries borrow from the screen.
import { useCallback, useMemo } from "react";
import type { ShortcutMap } from "../../domain/keymap";
import { actionHandlers as buildActionHandlers, type ActionHandlers } from "./actionHandlers";
import type { CameraReader } from "./readers";
import type { SaleController } from "./saleController";
import { saleActions as buildSaleActions, type SaleAction } from "./saleActions";
import type { SalePrinting } from "./salePrinting";
import { useCashMenu, type CashMenu } from "./useCashMenu";

export interface ScreenActionsInput {
  controller: SaleController;
  printing: SalePrinting;
  camera: Pick<CameraReader, "cameraOn" | "toggleCamera">;
  keymap: ShortcutMap;
  onSync(): void;
  onLogout(): void;
  onCashClosed(): void;
}

export interface ScreenActions {
  saleActions: Record<string, SaleAction>;
  /** Runs an action of the table; refused (tone erro) while the sale is still being read. */
  runActionNow(action: string): void;
  actionHandlers: ActionHandlers;
  cashMenu: CashMenu;
}

export function useScreenActions({ controller, printing, camera, keymap, onSync, onLogout, onCashClosed }: ScreenActionsInput): ScreenActions {
  const saleActions = useMemo(
    () =>
      buildSaleActions({
        db: controller.db,
        sale: () => controller.sale,
        session: () => controller.session,
        codeField: controller.codeField,
        say: controller.say,
        setMessage: controller.setMessage,
        openDialog: controller.openDialog,
        focusCodeField: controller.focusCodeField,
        setPriceCheckText: controller.setPriceCheckText,
        printJob: printing.printJob,
        openMenu: () => controller.openDialog({ kind: "menu" }),
      }),
    [controller, printing],
  );

  const runActionNow = useCallback(
    (action: string) => {
      if (controller.sale === null) {
        controller.signalFeedback("erro");
        return;
      }
      const run = saleActions[action];
      if (!run) return;
      controller.clearMessage();
      run.run();
    },
    [controller, saleActions],
  );

  const actionHandlers = useMemo(() => buildActionHandlers(controller, runActionNow), [controller, runActionNow]);

  const cashMenu = useCashMenu({
    controller,
    keymap,
    cameraOn: camera.cameraOn,
    toggleCamera: camera.toggleCamera,
    printJob: printing.printJob,
    printReceipt: printing.printReceipt,
    runAction: (action) => saleActions[action]?.run(),
    onSync,
    onLogout,
    onCashClosed,
  });

  return { saleActions, runActionNow, actionHandlers, cashMenu };
}
