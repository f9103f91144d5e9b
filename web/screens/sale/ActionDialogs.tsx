// The dialogs the sale actions open: the shortcut map, the product search, the
// discount, the customer and their benefits, the seller, the item and sale
// cancellations, the held sales and the comandas. Each hands its result to the
// screen's handler and shows what the handler answers.
import type { ReactNode } from "react";
import type { LocalDb } from "../../data/localDb";
import { type CustomerBenefit } from "../../records/customerBenefit";
import type { ProductInfo } from "../../records/catalogProduct";
import { keyLabel, shortcutActions, type ShortcutMap } from "../../domain/keymap";
import { lineCaption } from "../../domain/messages";
import { formatBRL } from "../../domain/money";
import type { Operator } from "../../records/operators";
import { operatorCan } from "../../domain/permissions";
import {
  activeLines,
  itemCancelReasons,
  saleCancelReasons,
  saleTotalCents,
  type Discount,
  type DiscountTarget,
  type Sale,
  type SaleCustomer,
} from "../../domain/sale";
import type { Seller } from "../../domain/sellers";
import { AuthorizationDialog } from "../AuthorizationDialog";
import { BenefitsPicker, BENEFITS_PICKER_TITLE } from "../BenefitsPicker";
import { ComandaDialog } from "../ComandaDialog";
import type { ComandaDialogSteps } from "../comandaSteps";
import { ListMenu } from "../components/ListMenu";
import { ModalFrame } from "../components/ModalFrame";
import { CustomerDialog, CUSTOMER_DIALOG_TITLE } from "../CustomerDialog";
import type { DialogAnswer } from "../components/dialogAction";
import { DiscountDialog } from "../DiscountDialog";
import { HoldDialog, holdDialogTitle } from "../HoldDialog";
import { ProductSearch } from "../ProductSearch";
import { SellerPicker } from "../SellerPicker";
import type { SaleDialog } from "./SaleDialogs";
import type { SaleSession } from "./saleSession";

export const SHORTCUT_MAP_TITLE = "Mapa de atalhos";

/** What the action dialogs hand back to the screen. */
export interface ActionDialogHandlers {
  runAction(action: string): void;
  pickProduct(product: ProductInfo): void;
  applyDiscountChoice(target: DiscountTarget, discount: Discount, authoriser: Operator | null): DialogAnswer;
  setSaleCustomer(customer: SaleCustomer | null): DialogAnswer | Promise<DialogAnswer>;
  useBenefit(benefit: CustomerBenefit): DialogAnswer;
  /** Whether the current sale qualifies for the benefit now. */
  canUseBenefit(benefit: CustomerBenefit): boolean;
  pickSeller(seller: Seller | null): void;
  cancelItem(lineId: string, reason: string, authoriser: Operator): DialogAnswer;
  cancelSale(reason: string, authoriser: Operator): Promise<DialogAnswer>;
  hold(label: string): Promise<DialogAnswer>;
  resume(id: string): Promise<DialogAnswer>;
  comandaSteps(): ComandaDialogSteps;
}

export interface ActionDialogViewProps {
  dialog: SaleDialog;
  db: LocalDb;
  sale: Sale;
  session: SaleSession;
  keymap: ShortcutMap;
  handlers: ActionDialogHandlers;
  onClose(): void;
}

/** The dialog of a sale action; null for any other dialog, or when what it needs is missing. */
export function ActionDialogView({ dialog, db, sale, session, keymap, handlers, onClose }: ActionDialogViewProps) {
  const operator = session.operator;
  const frame = (title: string, body: ReactNode) => (
    <ModalFrame title={title} onClose={onClose}>
      {body}
    </ModalFrame>
  );
  switch (dialog.kind) {
    case "ajuda":
      return frame(
        SHORTCUT_MAP_TITLE,
        <>
          <ListMenu
            label="Atalhos"
            items={shortcutActions.map((a) => ({ id: a.action, label: a.label, hint: keyLabel(keymap[a.action] ?? "") }))}
            onSelect={handlers.runAction}
          />
          <p className="hint">Setas escolhem · Enter executa · Esc fecha</p>
        </>,
      );
    case "busca":
      return frame("Buscar produto", <ProductSearch db={db} onPick={handlers.pickProduct} />);
    case "desconto":
      if (!operator) return null;
      return frame(
        "Desconto",
        <DiscountDialog
          db={db}
          sale={sale}
          operator={operator}
          session={{ descontoMaxOperador: session.descontoMaxOperador ?? 5 }}
          onApply={handlers.applyDiscountChoice}
        />,
      );
    case "cliente":
      if (!operator) return null;
      return frame(
        CUSTOMER_DIALOG_TITLE,
        <CustomerDialog
          db={db}
          customer={sale.customer ?? null}
          operator={operator}
          canRegister={operatorCan(operator, "clientes.cadastrar")}
          session={{ terminalId: session.terminalId, crediario: { limiteInicialCents: session.crediario?.limiteInicialCents ?? 0 } }}
          onPick={handlers.setSaleCustomer}
        />,
      );
    case "beneficio":
      return frame(
        BENEFITS_PICKER_TITLE,
        <BenefitsPicker
          customerName={dialog.nome}
          benefits={dialog.benefits}
          balanceText={dialog.saldo}
          onUse={handlers.useBenefit}
          usable={handlers.canUseBenefit}
          onSkip={onClose}
        />,
      );
    case "vendedor":
      return frame("Vendedor da venda", <SellerPicker db={db} current={sale.seller ?? null} onPick={handlers.pickSeller} />);
    case "cancelarItem": {
      const line = sale.lines.find((l) => l.lineId === dialog.lineId);
      if (!operator || !line) return null;
      return frame(
        "Cancelar item",
        <AuthorizationDialog
          db={db}
          operator={operator}
          reasons={itemCancelReasons}
          confirmLabel="Cancelar o item"
          summary={<strong>{"Cancelar " + lineCaption(line)}</strong>}
          onConfirm={(reason, authoriser) => handlers.cancelItem(line.lineId, reason, authoriser)}
        />,
      );
    }
    case "cancelarVenda":
      if (!operator) return null;
      return frame(
        "Cancelar venda",
        <AuthorizationDialog
          db={db}
          operator={operator}
          reasons={saleCancelReasons}
          confirmLabel="Cancelar a venda"
          summary={
            <p>
              {"Cancelar a venda inteira: "}
              <strong>{formatBRL(saleTotalCents(sale))}</strong>
              {" · " + activeLines(sale).length + " item(ns)"}
            </p>
          }
          onConfirm={handlers.cancelSale}
        />,
      );
    case "espera":
      if (!operator) return null;
      return frame(
        holdDialogTitle,
        <HoldDialog
          temItens={activeLines(sale).length > 0}
          guardadas={dialog.guardadas}
          ilegiveis={dialog.ilegiveis}
          onHold={handlers.hold}
          onResume={handlers.resume}
        />,
      );
    case "comanda": {
      if (!operator) return null;
      const steps = handlers.comandaSteps();
      return frame(
        "Comanda / mesa",
        <ComandaDialog
          sale={sale}
          inicial={dialog.numero}
          listar={steps.listar}
          abrir={steps.abrir}
          onLaunch={steps.onLaunch}
          onTake={steps.onTake}
          onTransfer={steps.onTransfer}
        />,
      );
    }
    default:
      return null;
  }
}
