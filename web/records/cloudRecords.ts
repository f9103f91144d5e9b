// Request and answer records of the cloud API, with the JSON keys the register reads;
// the answers' types are those of their schemas (web/records/cloud.ts).
import type * as v from "valibot";
import type {
  comandaSummarySchema,
  comprovanteLinkSchema,
  comprovanteLinkStateSchema,
  nfceResultSchema,
  pixChargeSchema,
  posCancelAnswerSchema,
  posChargeSchema,
  updateOfferSchema,
} from "./cloud";

export type UpdateOffer = v.InferOutput<typeof updateOfferSchema>;

export type NfceResult = v.InferOutput<typeof nfceResultSchema>;

export type PixChargeStatus = PixCharge["status"];

export type PixCharge = v.InferOutput<typeof pixChargeSchema>;

export type PosMethod = PosCharge["method"];

export interface PosChargeRequest {
  /** Kept by the payment screen for one charge attempt: the cloud makes one charge per key. */
  requestKey: string;
  saleId: string;
  method: PosMethod;
  amountCents: number;
  installments: number;
}

export type PosChargeStatus = PosCharge["status"];

export type PosCharge = v.InferOutput<typeof posChargeSchema>;

export type PosCancelAnswer = v.InferOutput<typeof posCancelAnswerSchema>;

export type ComprovanteLink = v.InferOutput<typeof comprovanteLinkSchema>;

export type ComprovanteLinkState = v.InferOutput<typeof comprovanteLinkStateSchema>;

/** A sale found through the cloud for an exchange, with the returns already made of it. */
export interface RemoteSale<TSale = Record<string, unknown>> {
  sale: TSale;
  returns: { id: string; items: { lineId: string; quantity: number }[] }[];
}

export type ComandaSummary = v.InferOutput<typeof comandaSummarySchema>;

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
