// Request and answer records of the cloud API, with the JSON keys the register reads.

export interface PairingResponse {
  deviceToken: string;
  terminalId: string;
  name: string;
  tenantId: string;
  storeId: string;
}

export interface UpdateOffer {
  version: string;
  /** True when the offer is a rollback to an earlier version. */
  downgrade?: boolean;
}

export interface NfceResult {
  status: string;
  numero: number;
  serie: number;
  chave: string;
  protocolo: string | null;
  qrCodeUrl: string | null;
  consultaUrl: string | null;
  environment: string;
  motivo?: string | null;
}

export type PixChargeStatus = "aguardando" | "paga" | "expirada" | "cancelada";

export interface PixCharge {
  id: string;
  status: PixChargeStatus;
  brCode: string;
  amountCents: number;
  provider: string;
  e2eId?: string | null;
}

export type PosMethod = "debito" | "credito" | "pix";

export interface PosChargeRequest {
  /** Kept by the payment screen for one charge attempt: the cloud makes one charge per key. */
  requestKey: string;
  saleId: string;
  method: PosMethod;
  amountCents: number;
  installments: number;
}

export type PosChargeStatus = "aguardando" | "aprovada" | "recusada" | "expirada" | "cancelada";

export interface PosCharge {
  id: string;
  status: PosChargeStatus;
  method: PosMethod;
  amountCents: number;
  chargedCents: number;
  installments: number;
  brand?: string | null;
  nsu?: string | null;
  authorization?: string | null;
  reason?: string | null;
  provider: string;
}

export interface PosCancelAnswer {
  cancelled: boolean;
  charge: PosCharge;
}

export interface ComprovanteLink {
  id: string;
  url: string;
  expiresAt: number;
}

export interface ComprovanteLinkState {
  received: boolean;
  expiresAt: number;
}

/** A sale found through the cloud for an exchange, with the returns already made of it. */
export interface RemoteSale<TSale = Record<string, unknown>> {
  sale: TSale;
  returns: { id: string; items: { lineId: string; quantity: number }[] }[];
}

export interface ComandaSummary {
  numero: number;
  itens: number;
  totalCents: number;
  openedAt: number;
}

/** A comanda as the cloud answers it. */
export interface CloudComanda<TLine = Record<string, unknown>> {
  numero: number;
  lines: TLine[];
  customer: { id: string | null; name: string | null; document: string | null } | null;
  openedAt: number;
  totalCents: number;
  openedBy?: string | null;
  updatedAt?: number;
}

/** The comanda actions of the shared mode, each sent with the logged-in operator. */
export type ComandaAction =
  | { acao: "lancar" | "devolver"; numero: number; lines: unknown[]; operatorId: string }
  /** `requestId`: the same key on a retry gets the same comanda back instead of "não está aberta". */
  | { acao: "pegar"; numero: number; operatorId: string; requestId?: string }
  | { acao: "transferir"; de: number; para: number; lineIds: string[] | null; operatorId: string }
  | { acao: "pedidos"; setores: string[]; operatorId: string }
  | { acao: "reimprimir"; ids: string[]; operatorId: string };

/** A label job queued by the back office. */
export interface CloudLabelJob<TItem = Record<string, unknown>> {
  id: string;
  itens: TItem[];
  total: number;
}
