// Settings of the receipt printer and of the receipt policy, as the settings
// reader merges them (store value, then terminal value, over these defaults).

/** The receipt printer (setting `pdv.impressora`). Fields come as configured, unchecked. */
export interface PrinterSettings {
  /** "nenhuma", "rede", "serial" or "windows". */
  readonly tipo: string;
  /** Paper width in millimetres: 58 or 80. */
  readonly largura: number;
  readonly host?: string;
  readonly porta?: number;
  readonly serial?: string;
  readonly baud?: number;
  readonly nome?: string;
}

export const defaultPrinterSettings: PrinterSettings = { tipo: "nenhuma", largura: 80 };

/** The receipt policy (setting `pdv.cupom`). */
export interface ReceiptSettings {
  /** "automatica" prints every receipt, "perguntar" asks after each sale; anything else prints none. */
  readonly impressao: string;
  /** Footer printed at the end of every receipt. */
  readonly rodape?: string;
  /** Logo image URL (normally a data URL) printed centred at the top of every receipt. */
  readonly logo?: string;
}

export const defaultReceiptSettings: ReceiptSettings = { impressao: "automatica" };
