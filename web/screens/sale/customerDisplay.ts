// Keeps the customer display in step with the sale in progress; the end of the last
// sale (total and change) stays on the customer's side until the next item.
import { useEffect, type MutableRefObject } from "react";
import type { Sale } from "../../domain/sale";
import type { LastSaleSummary } from "../payment/finishSale";
import { onDisplayRequest, publishDisplay, saleDisplayState } from "../display/displayChannel";

export function useCustomerDisplay(sale: Sale | null, saleRef: MutableRefObject<Sale | null>, loja: string, lastSale: LastSaleSummary | null): void {
  useEffect(() => {
    if (sale === null) return;
    const publish = () => {
      const shown = saleRef.current ?? sale;
      const state = saleDisplayState(shown, loja);
      const fim = lastSale && shown.lines.length === 0 ? { totalCents: lastSale.totalCents, trocoCents: lastSale.changeCents } : null;
      publishDisplay({ ...state, fim });
    };
    publish();
    return onDisplayRequest(publish);
  }, [sale, saleRef, loja, lastSale]);
}
