// What the sale screen does with the answers of the dialogs `DialogView` draws: a
// quantity (its discounts asked again past the operator's limit), a weight, a
// variant, a serial number, a manual item, a release of stock, the price check.
import { useCallback, type MutableRefObject } from "react";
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
import type { ProductChain } from "./productChain";
import type { DialogViewProps } from "./SaleDialogs";
import type { SaleDevices } from "./saleDevices";
import type { SaleSession } from "./saleSession";
import { lockMessage, type ScreenOperations } from "./screenOperations";

export type SaleDialogAnswers = Omit<DialogViewProps, "dialog" | "db" | "sale" | "priceCheckText" | "canRegister" | "onClose">;

export interface DialogAnswersInput {
  sessionRef: MutableRefObject<SaleSession>;
  devicesRef: MutableRefObject<SaleDevices>;
  screen: ScreenOperations;
  chain: ProductChain;
}

export function useSaleDialogAnswers({ sessionRef, devicesRef, screen, chain }: DialogAnswersInput): SaleDialogAnswers {
  const { saleRef, commitSale, updateSale, say, openDialog, closeDialog, newSaleLocked } = screen;
  const { checkStockThenAdd, addSerialItem, addProduct, registerCode, lookUpPrice } = chain;

  /** A confirmed quantity; discounts the new quantity takes past the operator's limit are asked again. */
  const confirmQuantity = useCallback(
    (value: number): string | null => {
      const current = saleRef.current;
      const lineId = current?.selected;
      if (!current || !lineId) return "Nenhum item para alterar a quantidade";
      let changed: Sale;
      try {
        changed = applyPromotions(setLineQuantity(current, lineId, value), sessionRef.current.promotions ?? [], devicesRef.current.now());
      } catch (error) {
        if (error instanceof SaleError) return saleErrorText(error.code);
        throw error;
      }
      const operator = sessionRef.current.operator;
      const limit = operator ? operatorDiscountLimit({ descontoMaxOperador: sessionRef.current.descontoMaxOperador ?? 5 }, operator) : 0;
      const targets = discountsOverLimit(current, changed, limit);
      if (targets.length > 0) {
        openDialog({ kind: "recheck", sale: changed, targets, limit });
        return null;
      }
      commitSale(changed);
      closeDialog();
      return null;
    },
    [closeDialog, commitSale, devicesRef, openDialog, saleRef, sessionRef],
  );

  return {
    onLookUpPrice: (code) => void lookUpPrice(code),
    onQuantity: confirmQuantity,
    onRecheckAuthorized: (d, authoriser) => {
      commitSale(reauthorizeDiscounts(d.sale, d.targets, authoriser.id));
      say(discountReauthorizedMessage(authoriser.name), "sucesso");
      closeDialog();
      return null;
    },
    onRecheckRemove: (d) => {
      commitSale(removeDiscounts(d.sale, d.targets));
      say(discountRemovedMessage, "sucesso");
      closeDialog();
      return null;
    },
    onWeight: (product, value) => {
      if (!isValidQuantity(product.unit, value)) return saleErrorText("quantidade-invalida");
      if (newSaleLocked()) return lockMessage(sessionRef.current.outdated!);
      closeDialog();
      void checkStockThenAdd(product, value).catch((error: unknown) => say(errorText(error), "erro"));
      return null;
    },
    onNotFoundRegistered: (code) => {
      closeDialog();
      void registerCode(code).catch((error: unknown) => say(errorText(error), "erro"));
    },
    onManual: ({ name, priceCents }) => {
      closeDialog();
      const item: ItemInput = { productId: MANUAL_PRODUCT_ID, name, unit: "UN", unitPriceCents: priceCents, quantity: 1 };
      if (updateSale((s) => addItem(s, item))) say("", "sucesso");
    },
    onVariant: (variant, quantity) => {
      closeDialog();
      void addProduct(variant, quantity).catch((error: unknown) => say(errorText(error), "erro"));
    },
    onSerial: (product, serialNumber) => {
      closeDialog();
      addSerialItem(product, serialNumber);
      return null;
    },
    onNoStockAuthorized: (d, authoriser) => {
      closeDialog();
      const semEstoque: SemEstoque = { saldo: d.saldo, autorizadoPor: authoriser.id };
      if (updateSale((s) => addItem(s, { ...d.lancar, semEstoque }))) say(noStockReleasedMessage(authoriser.name, d.product.name), "sucesso");
      return null;
    },
  };
}
