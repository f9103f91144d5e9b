// Where the focus goes in the payment dialog. It moves in the commit that shows a step,
// so a key typed right after lands on the step, never on the page's body.
import { useLayoutEffect, type RefObject } from "react";
import type { PaymentView } from "./paymentView";

/**
 * The focus follows the step: the highlighted option of a list, else the first field or
 * button, selected in the amount step. In the gateway step the question before cancelling
 * takes the keys while it is shown, else the screen itself does (it keeps Escape).
 */
export function useStepFocus(box: RefObject<HTMLElement | null>, view: PaymentView, gatewayAsking: boolean): void {
  useLayoutEffect(() => {
    const root = box.current;
    if (!root || (root.contains(document.activeElement) && document.activeElement !== root)) {
      if (view !== "valor") return;
    }
    const target =
      root?.querySelector<HTMLElement>('[role="option"][tabindex="0"]') ??
      root?.querySelector<HTMLElement>("input:not([readonly]):not([type=file]), button") ??
      root ??
      null;
    target?.focus();
    if (target instanceof HTMLInputElement && view === "valor") target.select();
  }, [box, view]);

  useLayoutEffect(() => {
    const root = box.current;
    if (!root) return;
    if (gatewayAsking) root.querySelector<HTMLElement>('[role="option"][tabindex="0"]')?.focus();
    else if (view === "pixgw") root.focus();
  }, [box, gatewayAsking, view]);
}
