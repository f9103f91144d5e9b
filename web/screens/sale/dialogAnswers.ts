// What the sale screen does with the answers of the dialogs `DialogView` draws: a
// quantity (its discounts asked again past the operator's limit), a weight, a
// variant, a serial number, a manual item, a release of stock, the price check.
import { saleErrorText } from "../../domain/messages";
import { applyPromotions } from "../../domain/promotions";
import {
  addItem,
  discountReauthorizedMessage,
  discountRemovedMessage,
  discountsOverLimit,
  isValidQuantity,
  MANUAL_PRODUCT_ID,
  operatorDiscountLimit,
  reauthorizeDiscounts,
  removeDiscounts,
  SaleError,
  setLineQuantity,
  type ItemInput,
  type Sale,
  type SemEstoque,
} from "../../domain/sale";
import { noStockReleasedMessage } from "../../domain/stock";
import { errorText } from "../../shell/errorText";
import type { DialogViewProps } from "./SaleDialogs";
import type { SaleController } from "./saleController";
import { lockMessage } from "./saleScreenState";
import { newId } from "../../data/ids";

export type SaleDialogAnswers = Omit<DialogViewProps, "dialog" | "db" | "sale" | "priceCheckText" | "canRegister" | "onClose">;

export function saleDialogAnswers(controller: SaleController): SaleDialogAnswers {
  const { commitSale, updateSale, say, openDialog, closeDialog, newSaleLocked } = controller;

  /** A confirmed quantity; discounts the new quantity takes past the operator's limit are asked again. */
  const confirmQuantity = (value: number): string | null => {
    const current = controller.sale;
    const lineId = current?.selected;
    if (!current || !lineId) return "Nenhum item para alterar a quantidade";
    const session = controller.session;
    let changed: Sale;
    try {
      changed = applyPromotions(setLineQuantity(current, lineId, value), session.promotions ?? [], controller.devices.now());
    } catch (error) {
      if (error instanceof SaleError) return saleErrorText(error.code);
      throw error;
    }
    const operator = session.operator;
    const limit = operator ? operatorDiscountLimit({ descontoMaxOperador: session.descontoMaxOperador ?? 5 }, operator) : 0;
    const targets = discountsOverLimit(current, changed, limit);
    if (targets.length > 0) {
      openDialog({ kind: "recheck", sale: changed, targets, limit });
      return null;
    }
    void commitSale(changed);
    closeDialog();
    return null;
  };

  return {
    onLookUpPrice: (code) => void controller.lookUpPrice(code),
    onQuantity: confirmQuantity,
    onRecheckAuthorized: (d, authoriser) => {
      void commitSale(reauthorizeDiscounts(d.sale, d.targets, authoriser.id));
      say(discountReauthorizedMessage(authoriser.name), "sucesso");
      closeDialog();
      return null;
    },
    onRecheckRemove: (d) => {
      void commitSale(removeDiscounts(d.sale, d.targets));
      say(discountRemovedMessage, "sucesso");
      closeDialog();
      return null;
    },
    onWeight: (product, value) => {
      if (!isValidQuantity(product.unit, value)) return saleErrorText("quantidade-invalida");
      if (newSaleLocked()) return lockMessage(controller.session.outdated!);
      closeDialog();
      void controller.checkStockThenAdd(product, value).catch((error: unknown) => say(errorText(error), "erro"));
      return null;
    },
    onNotFoundRegistered: (code) => {
      closeDialog();
      void controller.registerCode(code).catch((error: unknown) => say(errorText(error), "erro"));
    },
    onManual: ({ name, priceCents }) => {
      closeDialog();
      const item: ItemInput = { productId: MANUAL_PRODUCT_ID, name, unit: "UN", unitPriceCents: priceCents, quantity: 1 };
      if (updateSale((s) => addItem(s, item, newId()))) say("", "sucesso");
    },
    onVariant: (variant, quantity) => {
      closeDialog();
      void controller.addProduct(variant, quantity).catch((error: unknown) => say(errorText(error), "erro"));
    },
    onSerial: (product, serialNumber) => {
      closeDialog();
      controller.addSerialItem(product, serialNumber);
      return null;
    },
    onNoStockAuthorized: (d, authoriser) => {
      closeDialog();
      const semEstoque: SemEstoque = { saldo: d.saldo, autorizadoPor: authoriser.id };
      if (updateSale((s) => addItem(s, { ...d.lancar, semEstoque }, newId()))) say(noStockReleasedMessage(authoriser.name, d.product.name), "sucesso");
      return null;
    },
  };
}
