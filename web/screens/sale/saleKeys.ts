// The sale screen's keys, read on the window in the capture phase so they come
// before every other handler: with a dialog open only its navigation keys are
// steered into it; otherwise the arrows move the selection (Home and End to the first
// and last line while the code field is empty), Delete cancels the
// item, the favourite keys add their product and the key map runs its action.
import { useEffect, useRef } from "react";
import { actionForKey, favoriteIndex, isReservedKey, type ShortcutMap } from "../../domain/keymap";
import { dialogFocusSelector, dialogNavigationKeys } from "../../domain/messages";
import { moveSelection } from "../../domain/sale";
import type { SaleAction } from "./saleActions";
import type { Product } from "./SaleDialogs";
import type { SaleController } from "./saleController";
import { inOwnFocus } from "../ownFocus";

export interface SaleKeysInput {
  controller: SaleController;
  keymap: ShortcutMap;
  favorites: Product[];
  /** Adds a favourite with the quantity waiting in the code field. */
  addFavorite(product: Product): void;
  /** The screen's action table. */
  actions: Record<string, SaleAction>;
  runActionNow(action: string): void;
}

/** A printable key pressed with the focus nowhere (on its way back to the code field). */
function isStrayCharacter(event: KeyboardEvent): boolean {
  if (event.ctrlKey || event.altKey || event.metaKey || [...event.key].length !== 1) return false;
  return event.target === document.body || event.target === document.documentElement || event.target === document;
}

export function useSaleKeys({ controller, keymap, favorites, addFavorite, actions, runActionNow }: SaleKeysInput): void {
  const favoritesRef = useRef(favorites);
  favoritesRef.current = favorites;

  useEffect(() => {
    const { dialogBox, codeField, codes, updateSale, signalFeedback, emptyCodeFields } = controller;
    const onKey = (event: KeyboardEvent) => {
      if (isReservedKey(event)) event.preventDefault();
      if (inOwnFocus(document.activeElement)) return;
      if (controller.dialog !== null) {
        const box = dialogBox.current?.querySelector<HTMLElement>('[role="dialog"]') ?? null;
        if (box && !box.contains(document.activeElement) && dialogNavigationKeys.includes(event.key) && event.isTrusted) {
          event.preventDefault();
          event.stopPropagation();
          const target = box.querySelector<HTMLElement>(dialogFocusSelector) ?? box;
          target.focus();
          target.dispatchEvent(new KeyboardEvent("keydown", { key: event.key, code: event.code, bubbles: true, cancelable: true }));
        }
        return;
      }
      if (event.key === "ArrowUp" || event.key === "ArrowDown") {
        event.preventDefault();
        updateSale((s) => moveSelection(s, event.key === "ArrowUp" ? -1 : 1));
        return;
      }
      // The action runs on the sale as the operator saw it: with the codes scanned before the key.
      const runAfterCodes = (action: string) =>
        codes.afterCodes(() => {
          if (controller.dialog === null) runActionNow(action);
        });
      // The text of codes still being routed is not the operator's: it leaves the field first.
      if (event.key === "Delete" && !event.ctrlKey) emptyCodeFields();
      const plain = !event.ctrlKey && !event.altKey && !event.metaKey && !event.shiftKey;
      if ((event.key === "Home" || event.key === "End") && plain && codeField.current?.value === "") {
        event.preventDefault();
        updateSale((s) => moveSelection(s, event.key === "Home" ? -Infinity : Infinity));
        return;
      }
      if (event.key === "Delete" && !event.ctrlKey && codeField.current?.value === "") {
        event.preventDefault();
        runAfterCodes("cancelarItem");
        return;
      }
      const favorite = favoriteIndex(event);
      if (favorite !== null) {
        event.preventDefault();
        const product = favoritesRef.current[favorite];
        if (product) {
          if (controller.sale === null) signalFeedback("erro");
          else addFavorite(product);
        }
        return;
      }
      const action = actionForKey(keymap, event);
      if (action !== null && actions[action]) {
        event.preventDefault();
        runAfterCodes(action);
        return;
      }
      // A key typed while the focus is on its way back to the code field (a dialog just
      // closed, the screen just shown) goes into the field rather than nowhere.
      const field = codeField.current;
      if (field !== null && isStrayCharacter(event)) {
        event.preventDefault();
        field.value += event.key;
        field.focus();
      }
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, [actions, addFavorite, controller, keymap, runActionNow]);
}
