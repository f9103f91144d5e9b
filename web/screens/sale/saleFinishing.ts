// Paying and finishing the sale on the sale screen: the payment dialog's added and
// removed payments go on the current sale, and `finishSale` is wired to the fiscal
// request (and its contingency), the receipt printer, the drawer and the print
// question. Finishing runs once at a time: a second confirmation while one is in
// flight does nothing.
import { carriesCharge, paymentChargeId } from "../../checkout/charges";
import type { Statement } from "../../data/localDb";
import { drawerPulseJob } from "../../devices/printing/fixedJobs";
import { saleErrorText } from "../../domain/messages";
import { addPayment, identifiedPayment, readPaymentChecks, removePayment, type Payment } from "../../domain/payments";
import { newSale, SaleError } from "../../domain/sale";
import { contingencyNfceResult, issueContingencyNfce } from "../../fiscal/nfceContingency";
import { requestNfce } from "../../sync/fiscalApi";
import { finishSale, type LastSaleSummary } from "../../checkout/finishSale";
import type { SaleController } from "./saleController";
import type { SalePrinting } from "./salePrinting";
import { newId } from "../../data/ids";

export interface SaleFinishing {
  /**
   * Adds a payment to the current sale, `alsoWrite` in the batch that stores it: null when
   * added (or when the sale already carries that charge's payment), else the text to show.
   */
  addSalePayment(payment: Payment, alsoWrite?: Statement[]): Promise<string | null>;
  removeSalePayment(paymentId: string): void;
  /** Finishes the paid sale: null when done, else the text to show. */
  finishCurrentSale(): Promise<string | null>;
}

/** The finishing of one mount; `setLastSale` keeps the end of the finished sale on screen until the next sale's first item. */
export function saleFinishing(controller: SaleController, printing: SalePrinting, setLastSale: (summary: LastSaleSummary | null) => void): SaleFinishing {
  const { db } = controller;
  const { printJob, printReceipt } = printing;

  const addSalePayment = async (payment: Payment, alsoWrite: Statement[] = []): Promise<string | null> => {
    const current = controller.sale;
    if (current === null) return saleErrorText("venda-vazia");
    const checks = await readPaymentChecks(db, current, payment, controller.devices.now().getTime());
    // The sale may have changed while the books were read: the payment goes on the latest one.
    const latest = controller.sale ?? current;
    const chargeId = paymentChargeId(payment);
    try {
      // A charge's payment the sale already carries (its end was not written yet) is written once.
      const next = chargeId !== null && carriesCharge(latest, chargeId) ? latest : addPayment(latest, identifiedPayment(payment, newId), checks);
      await controller.commitSale(next, alsoWrite);
      return null;
    } catch (error) {
      if (error instanceof SaleError) return saleErrorText(error.code);
      throw error;
    }
  };

  const removeSalePayment = (paymentId: string) => {
    const current = controller.sale;
    if (current !== null) void controller.commitSale(removePayment(current, paymentId));
  };

  let finishing = false;
  const finishCurrentSale = async (): Promise<string | null> => {
    if (finishing) return null;
    finishing = true;
    try {
      const current = controller.session;
      const context = { db, fetch: controller.devices.fetch };
      const { text } = await finishSale({
        db,
        sale: controller.sale,
        settings: {
          cashSessionId: current.cash?.id ?? null,
          operatorId: current.operator?.id ?? null,
          terminalId: current.terminalId,
          storeId: current.storeId,
          fidelidade: current.fidelidade ?? null,
          fiscal: current.fiscal ?? { mode: "nao_fiscal", environment: "homologacao" },
          printer: current.printer ?? { tipo: "nenhuma" },
          receipt: current.receipt ?? { impressao: "automatica" },
        },
        now: () => controller.devices.now().getTime(),
        newId,
        newSale: () => newSale(newId()),
        settled: () => controller.saving,
        showNextSale: controller.showSale,
        closeDialog: controller.closeDialog,
        signalFeedback: controller.signalFeedback,
        setLastSale,
        say: controller.sayIfMounted,
        requestNfce: (record, signal) => requestNfce(context, record, signal),
        nfceTimeoutMs: controller.devices.nfceTimeoutMs,
        issueContingency: async (record, alsoWrite) => {
          const nfce = await issueContingencyNfce(db, record, controller.devices.now().getTime(), (issued) => alsoWrite(contingencyNfceResult(issued)));
          return nfce && contingencyNfceResult(nfce);
        },
        printReceipt: (record, options) => void printReceipt(record, options),
        openDrawer: () => void printJob(drawerPulseJob(), null),
        askPrint: (record, nfce) => {
          if (controller.mounted) controller.openDialog({ kind: "imprimir", record, nfce });
        },
      });
      return text;
    } finally {
      finishing = false;
    }
  };

  return { addSalePayment, removeSalePayment, finishCurrentSale };
}
