// Keeps the customer display in step with the sale in progress; the end of the last
// sale (total and change) stays on the customer's side until the next item.
import { useEffect } from "react";
import type { Sale } from "../../domain/sale";
import type { LastSaleSummary } from "../../checkout/finishSale";
import type { SaleController } from "./saleController";
import { onDisplayRequest, publishDisplay, saleDisplayState } from "../display/displayChannel";

/** The end of the last sale on the customer's side: what the customer paid (with any service fee) and the change. */
export function displayEnd(lastSale: LastSaleSummary): { totalCents: number; trocoCents: number } {
  return { totalCents: lastSale.totalCents + (lastSale.serviceFeeCents ?? 0), trocoCents: lastSale.changeCents };
}

export function useCustomerDisplay(sale: Sale | null, controller: SaleController, loja: string, lastSale: LastSaleSummary | null): void {
  useEffect(() => {
    if (sale === null) return;
    const publish = () => {
      const shown = controller.sale ?? sale;
      const state = saleDisplayState(shown, loja);
      const fim = lastSale && shown.lines.length === 0 ? displayEnd(lastSale) : null;
      publishDisplay({ ...state, fim });
    };
    publish();
    return onDisplayRequest(publish);
  }, [sale, controller, loja, lastSale]);
}
