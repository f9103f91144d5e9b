// What the payment dialog reads of the session: the operator, the store's payment
// settings and the peers configured for this register.
import type { TefSettings } from "../../devices/tef";
import type { CrediarioSettings } from "../../domain/crediario";
import type { InstallmentSettings } from "../../domain/instalments";
import type { Operator } from "../../records/operators";
import type { OutraForma } from "../../domain/payments";

export interface PixKeySetting {
  id: string;
  key: string;
  merchantName: string;
  merchantCity: string;
}

export interface PixReceiptPolicy {
  modo: "sempre" | "acima" | "nunca";
  acimaCents: number;
}

/** What the payment screen reads of the session state. */
export interface PaymentSession {
  operator: Operator | null;
  pixKey?: PixKeySetting | null;
  formas?: readonly OutraForma[];
  installments?: InstallmentSettings;
  crediario?: CrediarioSettings | null;
  pixPolicy?: "autorizado" | "todos";
  pixReceipt?: PixReceiptPolicy;
  /** The store's PIX gateway in the cloud, when it has one. */
  pixGateway?: Record<string, unknown> | null;
  /** The card terminal connected to the cloud: `pix` when it takes PIX, its `deviceName`. */
  pos?: { pix?: boolean; deviceName?: string } | null;
  tef?: TefSettings;
}
