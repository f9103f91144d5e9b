// The sale document. Every key is also its JSON key: a sale travels as JSON
// to kv `current_sale`, `sale_hold`, `sale_record`, the outbox and the cloud.
// An absent key and a key holding null mean the same.
import type { Payment } from "./payment";

export type { Payment };

/** `productId` of a manual item that has no product. */
export const MANUAL_PRODUCT_ID = "avulso";

export type DiscountKind = "pct" | "valor";

export interface Discount {
  readonly kind: DiscountKind;
  /** "pct": per cent 0-100 with at most two decimals; "valor": whole centavos. */
  readonly value: number;
  /** Operator id, or "fidelidade" / "indicacao" for a customer benefit. */
  readonly by?: string;
  /** Operator whose PIN allowed a discount above the giver's limit. */
  readonly authorizedBy?: string;
}

export interface SaleCancellation {
  readonly reason: string;
  /** Operator at the register, "" when none. */
  readonly by: string;
  readonly authorizedBy: string;
  readonly at: number;
}

export interface LinePromo {
  readonly ruleId: string;
  readonly name: string;
  readonly discountCents: number;
}

export interface SemEstoque {
  readonly saldo: number;
  readonly autorizadoPor?: string | null;
}

export interface SaleLine {
  readonly lineId: string;
  /** Product id, or "avulso" for a manual item. */
  readonly productId: string;
  readonly name: string;
  readonly unit: string;
  readonly unitPriceCents: number;
  readonly quantity: number;
  readonly totalCents: number;
  readonly fromScaleLabel?: boolean;
  readonly serials?: readonly string[];
  readonly semEstoque?: SemEstoque;
  readonly promo?: LinePromo | null;
  readonly discount?: Discount | null;
  readonly cancelled?: SaleCancellation;
  readonly lote?: string;
  readonly validade?: string;
}

export interface SaleCustomer {
  readonly id: string | null;
  readonly name: string | null;
  readonly document: string | null;
}

export interface SaleSeller {
  readonly id: string;
  readonly name: string;
}

export interface SaleFidelidade {
  readonly resgate?: { readonly pontos: number; readonly descontoCents: number } | null;
  readonly ganhos?: number;
  readonly saldo?: number;
  readonly modo?: "pontos" | "cashback";
}

export interface Sale {
  readonly id: string;
  readonly lines: readonly SaleLine[];
  readonly selected: string | null;
  readonly discount?: Discount | null;
  readonly payments?: readonly Payment[];
  readonly customer?: SaleCustomer | null;
  readonly seller?: SaleSeller | null;
  readonly comanda?: number;
  readonly serviceFee?: { readonly pct: number } | null;
  readonly fidelidade?: SaleFidelidade | null;
  readonly beneficio?: { readonly id: string; readonly descontoCents: number } | null;
  readonly indicacao?: { readonly code: string };
  // Added when the sale is finalised or cancelled.
  readonly status?: "finalizada" | "cancelada";
  readonly cancelled?: SaleCancellation;
  readonly totalCents?: number;
  readonly operatorId?: string;
  readonly terminalId?: string | null;
  readonly storeId?: string | null;
  readonly cashSessionId?: string;
  readonly completedAt?: number;
  readonly serviceFeeCents?: number;
  readonly discountCents?: number;
  readonly changeCents?: number;
}

/** What `addItem` receives. */
export interface ItemInput {
  readonly productId: string;
  readonly name: string;
  readonly unit: string;
  readonly unitPriceCents: number;
  readonly quantity: number;
  readonly serial?: string;
  /** The value printed on a scale label. */
  readonly scaleTotalCents?: number;
  readonly semEstoque?: SemEstoque;
}

/** Terminal and store copied into audit events. */
export interface AuditIds {
  readonly terminalId: string | null;
  readonly storeId: string | null;
}
