// The sale screen's printing operations: a raw job to the receipt printer, and a
// sale's receipt built with the store's header, the register's width and footer.
import { rasterizeLogo, type RasterImage } from "../../devices/printing/raster";
import type { Sale } from "../../domain/sale";
import { buildReceipt } from "../../devices/printing/receipt";
import type { NfceResult } from "../../records/cloudRecords";
import { errorText } from "../../shell/errorText";
import type { PrinterTarget } from "../../devices/printing/sendToPrinter";
import type { SaleController } from "./saleController";

export interface ReceiptOptions {
  openDrawer: boolean;
  /** The message once printed; null for none. */
  successText: string | null;
  nfce: NfceResult | null;
}

export interface SalePrinting {
  /**
   * Sends a job to the receipt printer; answers whether it printed. The success
   * text (when not empty) or the failure ("Impressora: " and why, tone erro) is
   * said on screen. Never rejects.
   */
  printJob(job: Uint8Array, successText: string | null): Promise<boolean>;
  /** Prints a sale's receipt (the DANFE NFC-e when `nfce` is given). */
  printReceipt(record: Sale, options: ReceiptOptions): Promise<boolean>;
  /** The receipt's logo, rasterised at the first call (the screen makes it as it mounts). */
  receiptLogo(): Promise<RasterImage | null>;
}

/**
 * The printing operations of one mount. The logo is rasterised once per mount, for the
 * settings the screen mounted with; every receipt of the mount awaits the same result
 * (a new logo applies from the next mount).
 */
export function salePrinting(controller: SaleController): SalePrinting {
  const printJob = async (job: Uint8Array, successText: string | null): Promise<boolean> => {
    // A register without a printer setting has none: the printer's own refusal says so.
    const printer: PrinterTarget = controller.session.printer ?? { tipo: "nenhuma" };
    try {
      await controller.devices.print(printer, job);
    } catch (error) {
      controller.sayIfMounted("Impressora: " + errorText(error), "erro");
      return false;
    }
    if (successText) controller.sayIfMounted(successText, "sucesso");
    return true;
  };

  let logo: Promise<RasterImage | null> | null = null;
  const receiptLogo = (): Promise<RasterImage | null> => {
    if (logo === null) {
      const current = controller.session;
      logo = rasterizeLogo(current.receipt?.logo ?? null, current.printer?.largura ?? 80).catch(() => null);
    }
    return logo;
  };

  const printReceipt = async (record: Sale, options: ReceiptOptions): Promise<boolean> => {
    const current = controller.session;
    const header = {
      storeName: current.storeInfo?.name || current.terminalName || "Varu",
      document: current.storeInfo?.document ?? null,
      address: current.storeInfo?.address ?? null,
      terminalName: current.terminalName ?? null,
      operatorName: current.operator?.name ?? null,
    };
    const job = buildReceipt(record, header, {
      width: current.printer?.largura ?? 80,
      footer: current.receipt?.rodape ?? null,
      logo: await receiptLogo(),
      openDrawer: options.openDrawer,
      nfce: options.nfce,
      trocaQr: true,
    });
    return printJob(job, options.successText);
  };

  return { printJob, printReceipt, receiptLogo };
}
