// Returns of finalised sales and the exchange vouchers they issue.
import type { Sale } from "../../records/sale";

export interface SaleReturnItem {
  readonly lineId: string;
  readonly productId: string;
  readonly name: string;
  readonly unit: string;
  /** The quantity coming back. */
  readonly quantity: number;
  /** Its refund value in centavos. */
  readonly valueCents: number;
  /** Only for a sale line with serial numbers: the first `quantity` of them. */
  readonly serials?: readonly string[];
}

export interface ReturnVoucher {
  readonly code: string;
  /** The return's `totalCents`. */
  readonly valueCents: number;
  readonly expiresAt: number;
}

/** Payload of a `sale_return` row and of its `sale.returned` event. */
export interface SaleReturn {
  readonly id: string;
  readonly saleId: string;
  readonly items: readonly SaleReturnItem[];
  readonly totalCents: number;
  readonly destino: "vale" | "dinheiro";
  readonly voucher: ReturnVoucher | null;
  readonly customerId: string | null;
  readonly reason: string;
  readonly by: string;
  readonly authorizedBy: string;
  readonly at: number;
  readonly cashSessionId: string | null;
  readonly terminalId: string | null;
  readonly storeId: string | null;
}

/** A return as the lookups know it: its id and the quantities per line. */
export interface ReturnQuantities {
  readonly id: string;
  readonly items: readonly { readonly lineId: string; readonly quantity: number }[];
}

/** A finalised sale that may come back, with what earlier returns took of it. */
export interface ReturnableSale {
  readonly sale: Sale;
  /** lineId -> quantity already returned. */
  readonly devolvido: Readonly<Record<string, number>>;
  /** True when the sale was found only through the cloud. */
  readonly remota: boolean;
  /** The returns `devolvido` was summed from (the cloud's and this register's, each once). */
  readonly returns: readonly ReturnQuantities[];
}

/** A refusal whose text the operator sees unchanged; nothing was written. */
export class ReturnError extends Error {
  constructor(text: string) {
    super(text);
    this.name = "ReturnError";
  }
}
