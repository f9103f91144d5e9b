// The sale screen's printing operations: a raw job to the receipt printer, and a
// sale's receipt built with the store's header, the register's width and footer.
import { useCallback, type MutableRefObject } from "react";
import type { Sale } from "../../domain/sale";
import type { ToneName } from "../../domain/tones";
import { buildReceipt } from "../../devices/printing/receipt";
import type { NfceResult } from "../../sync/cloudRecords";
import { errorText } from "../../shell/errorText";
import type { SaleDevices } from "./saleDevices";
import type { SaleSession } from "./saleSession";

export interface ReceiptOptions {
  openDrawer: boolean;
  /** The message once printed; null for none. */
  successText: string | null;
  nfce: NfceResult | null;
}

export interface SalePrinting {
  /** Sends a job to the receipt printer (nothing without one); failures are said on screen. */
  printJob(job: Uint8Array, successText: string | null): void;
  /** Prints a sale's receipt (the DANFE NFC-e when `nfce` is given). */
  printReceipt(record: Sale, options: ReceiptOptions): void;
}

export function useSalePrinting(
  sessionRef: MutableRefObject<SaleSession>,
  devicesRef: MutableRefObject<SaleDevices>,
  say: (text: string, tone?: ToneName) => void,
  mounted: MutableRefObject<boolean>,
): SalePrinting {
  const printJob = useCallback(
    (job: Uint8Array, successText: string | null) => {
      const printer = sessionRef.current.printer;
      if (!printer) return;
      devicesRef.current.print(printer, job).then(
        () => successText && mounted.current && say(successText, "sucesso"),
        (error: unknown) => mounted.current && say("Impressora: " + errorText(error), "erro"),
      );
    },
    [devicesRef, mounted, say, sessionRef],
  );

  const printReceipt = useCallback(
    (record: Sale, options: ReceiptOptions) => {
      const current = sessionRef.current;
      const header = {
        storeName: current.storeInfo?.name ?? "",
        document: current.storeInfo?.document ?? null,
        address: current.storeInfo?.address ?? null,
        operatorName: current.operator?.name ?? null,
      };
      const job = buildReceipt(record, header, {
        width: current.printer?.largura ?? 80,
        footer: current.receipt?.rodape ?? null,
        openDrawer: options.openDrawer,
        nfce: options.nfce,
        trocaQr: true,
      });
      printJob(job, options.successText);
    },
    [printJob, sessionRef],
  );

  return { printJob, printReceipt };
}
