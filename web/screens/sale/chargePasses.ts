// While the sale screen is open it holds the sale in progress for the checkout's charges
// module, and every 1,500 ms it carries the pending charges a payment dialog is not
// showing (a dialog closed by a scan, an operator change, a restart): each ends on its
// sale, still open, or as an orphan.
import { useEffect } from "react";
import { carryCharges, SALE_ENDED, attachSaleHolder, type SaleHolder } from "../../checkout/charges";
import { cloudChargePeers } from "../../checkout/carry";
import type { Statement } from "../../data/localDb";
import type { Payment } from "../../domain/payments";
import type { SaleController } from "./saleController";

export const CHARGE_PASS_MS = 1500;

export function useChargePasses(controller: SaleController, addSalePayment: (payment: Payment, alsoWrite: Statement[]) => Promise<string | null>): void {
  useEffect(() => {
    const { db } = controller;
    const holder: SaleHolder = {
      addToSale(saleId, payment, alsoWrite) {
        const open = controller.sale;
        // The screen has not read its sale yet: the next pass tries again.
        if (open === null) return Promise.reject(new Error("venda em andamento ainda não lida"));
        return open.id === saleId ? addSalePayment(payment, alsoWrite) : Promise.resolve(SALE_ENDED);
      },
    };
    const detach = attachSaleHolder(db, holder);
    let running = false;
    const timer = setInterval(() => {
      if (running) return;
      running = true;
      const now = () => controller.devices.now().getTime();
      void carryCharges({ db, peers: cloudChargePeers({ db, fetch: controller.devices.fetch }), holder, now }).finally(() => {
        running = false;
      });
    }, CHARGE_PASS_MS);
    return () => {
      clearInterval(timer);
      detach();
    };
  }, [controller, addSalePayment]);
}
