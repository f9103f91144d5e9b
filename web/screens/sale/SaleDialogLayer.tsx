// Whichever dialog of the sale screen is open, drawn in the box the key handler and
// the routing look into: the payment dialog, the print question, the cash menu's
// dialogs, and every other one (DialogView and ActionDialogView).
import type { LocalDb } from "../../data/localDb";
import { newId } from "../../data/ids";
import type { ShortcutMap } from "../../domain/keymap";
import type { Sale } from "../../domain/sale";
import { ModalFrame } from "../components/ModalFrame";
import { PaymentScreen, PAYMENT_TITLE } from "../payment/PaymentScreen";
import { PrintQuestion } from "../payment/PrintQuestion";
import type { ActionHandlers } from "./actionHandlers";
import { ActionDialogView } from "./ActionDialogs";
import { isCashMenuDialog } from "./cashMenuContext";
import type { SaleDialogAnswers } from "./dialogAnswers";
import type { SaleFinishing } from "./saleFinishing";
import type { SalePrinting } from "./salePrinting";
import { DialogView, type SaleDialog } from "./SaleDialogs";
import type { SaleDevices } from "./saleDevices";
import type { SaleSession } from "./saleSession";
import type { CashMenu } from "./useCashMenu";

export interface SaleDialogLayerProps {
  dialog: SaleDialog | null;
  dialogBox: { current: HTMLDivElement | null };
  db: LocalDb;
  session: SaleSession;
  sale: Sale;
  devices: SaleDevices;
  keymap: ShortcutMap;
  priceCheckText: string;
  closeDialog(): void;
  finishing: SaleFinishing;
  printReceipt: SalePrinting["printReceipt"];
  cashMenu: CashMenu;
  answers: SaleDialogAnswers;
  actionHandlers: ActionHandlers;
  canRegister: boolean;
}

export function SaleDialogLayer(props: SaleDialogLayerProps) {
  const { dialog, dialogBox, db, session, sale, devices, closeDialog, finishing } = props;
  return (
    <>
      {dialog?.kind === "pagamento" && sale && (
        <div ref={dialogBox}>
          <ModalFrame title={PAYMENT_TITLE} onClose={closeDialog}>
            <PaymentScreen
              db={db}
              session={session}
              sale={sale}
              onAdd={finishing.addSalePayment}
              onRemove={finishing.removeSalePayment}
              onFinish={finishing.finishCurrentSale}
              newId={() => newId()}
              now={() => devices.now().getTime()}
              onClose={closeDialog}
              cloud={{ db, fetch: devices.fetch }}
            />
          </ModalFrame>
        </div>
      )}
      {dialog?.kind === "imprimir" && (
        <div ref={dialogBox}>
          <PrintQuestion
            onClose={closeDialog}
            onPrint={() => {
              closeDialog();
              void props.printReceipt(dialog.record, { openDrawer: false, successText: "Cupom impresso", nfce: dialog.nfce });
            }}
          />
        </div>
      )}
      {dialog && isCashMenuDialog(dialog) && <div ref={dialogBox}>{props.cashMenu(dialog)}</div>}
      {dialog && dialog.kind !== "pagamento" && dialog.kind !== "imprimir" && !isCashMenuDialog(dialog) && (
        <div ref={dialogBox}>
          <DialogView
            dialog={dialog}
            db={db}
            sale={sale}
            priceCheckText={props.priceCheckText}
            onClose={closeDialog}
            canRegister={props.canRegister}
            {...props.answers}
          />
          <ActionDialogView dialog={dialog} db={db} sale={sale} session={session} keymap={props.keymap} handlers={props.actionHandlers} onClose={closeDialog} />
        </div>
      )}
    </>
  );
}
