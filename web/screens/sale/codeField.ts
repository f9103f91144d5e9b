// The code field: what Enter does with the text typed into it, and the focus that
// comes back to it whenever no dialog is open.
import { useCallback, useEffect, useLayoutEffect, type FormEvent } from "react";
import { classifyCode } from "../../devices/codes";
import { parseQuantityPrefix } from "../../domain/sale";
import { errorText } from "../../shell/errorText";
import type { SaleController } from "./saleController";
import type { Product, SaleDialog } from "./SaleDialogs";
import { inOwnFocus } from "../ownFocus";

/**
 * Enter in the code field: a product code (with a quantity prefix, "3*code") goes
 * straight to the product chain, any other code to the routing; a prefix alone stays.
 */
export function useCodeFieldSubmit(controller: SaleController): (event: FormEvent<HTMLFormElement>) => void {
  return useCallback(
    (event: FormEvent<HTMLFormElement>) => {
      event.preventDefault();
      const field = controller.codeField.current;
      if (!field) return;
      // The field's whole text is the code: the text of codes still being routed leaves it first.
      controller.emptyCodeFields();
      const text = field.value.trim();
      if (text === "") {
        controller.lastEmptyEnterAt = performance.now();
        return;
      }
      field.value = "";
      controller.lastCodeAt = performance.now();
      controller.clearMessage();
      const prefix = parseQuantityPrefix(text);
      if (prefix === null && classifyCode(text).kind !== "produto") {
        void controller.routeCode({ code: text, durationMs: 0, length: text.length });
        return;
      }
      if (prefix !== null && prefix.code === "") {
        field.value = text;
        return;
      }
      if (controller.sale === null) {
        controller.signalFeedback("erro");
        return;
      }
      void controller.codes.track(
        controller
          .registerCode(prefix ? prefix.code : text, { quantity: prefix ? prefix.quantity : null })
          .catch((error: unknown) => controller.say(errorText(error), "erro"))
          .finally(controller.focusCodeField),
      );
    },
    [controller],
  );
}

/**
 * A quantity typed ahead in the code field ("6*") for the product a favourite's key or
 * button adds: taken out of the field and answered; null, with the field untouched, when
 * the field holds no quantity waiting for its product.
 */
export function takeQuantityPrefix(field: HTMLInputElement | null): number | null {
  const prefix = field ? parseQuantityPrefix(field.value.trim()) : null;
  if (field === null || prefix === null || prefix.code !== "") return null;
  field.value = "";
  return prefix.quantity;
}

/**
 * Adds a favourite (its key or its button) with the quantity typed ahead in the code
 * field, which leaves the field: the next code scanned does not take it.
 */
export function useAddFavorite(controller: SaleController): (product: Product) => void {
  return useCallback(
    (product: Product) => {
      controller.clearMessage();
      void controller.addProduct(product, takeQuantityPrefix(controller.codeField.current)).catch((error: unknown) => controller.say(errorText(error), "erro"));
    },
    [controller],
  );
}

/**
 * Once the sale is loaded, the focus goes back to the code field whenever it leaves
 * it with no dialog open, and again when a dialog closes.
 */
export function useCodeFieldFocus(controller: SaleController, loaded: boolean, dialog: SaleDialog | null): void {
  const { codeField, focusCodeField } = controller;
  useEffect(() => {
    if (!loaded) return;
    const back = () => {
      if (controller.dialog === null && document.activeElement !== codeField.current && !inOwnFocus(document.activeElement)) focusCodeField();
    };
    document.addEventListener("focusin", back);
    document.addEventListener("click", back);
    window.addEventListener("focus", back);
    const field = codeField.current;
    field?.addEventListener("blur", back);
    field?.focus();
    return () => {
      document.removeEventListener("focusin", back);
      document.removeEventListener("click", back);
      window.removeEventListener("focus", back);
      field?.removeEventListener("blur", back);
    };
  }, [codeField, controller, loaded, focusCodeField]);

  useLayoutEffect(() => {
    if (dialog === null) focusCodeField();
  }, [dialog, focusCodeField]);
}
