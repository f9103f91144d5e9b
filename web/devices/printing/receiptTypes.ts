// What the receipt layout is given besides the sale.
import type { NfceResult } from "../../records/cloudRecords";
import type { RasterImage } from "./raster";

/** The store part of a receipt. */
export interface ReceiptHeader {
  readonly storeName: string;
  /** Store CNPJ or CPF as stored. */
  readonly document?: string | null;
  readonly address?: string | null;
  readonly terminalName?: string | null;
  readonly operatorName?: string | null;
}

export interface ReceiptOptions {
  /** Paper width in millimetres: 58 or 80. */
  readonly width: number;
  readonly footer?: string | null;
  readonly logo?: RasterImage | null;
  /** Pulse the cash drawer before anything prints. */
  readonly openDrawer: boolean;
  readonly nfce?: NfceResult | null;
  /** Print the exchange QR code. */
  readonly trocaQr: boolean;
}
