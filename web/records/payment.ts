// A payment of a sale and the details each method carries. Every key is also
// its JSON key: payments travel inside the sale to kv, the books and the cloud.

export type PaymentMethod = "dinheiro" | "pix" | "debito" | "credito" | "fiado" | "crediario" | "vale" | "outra";

/** The card brands in the order the payment screen numbers them (1-6). */
export const cardBrands = ["Visa", "Mastercard", "Elo", "Hipercard", "American Express", "Outra"] as const;

export type CardBrand = (typeof cardBrands)[number];

/** A charge on a card terminal or through TEF: who took it and under which id. */
export interface ChargeRef {
  readonly chargeId: string;
  readonly provider: string;
}

export interface CardDetails {
  readonly brand: CardBrand;
  readonly authorization?: string;
  readonly nsu?: string;
  readonly pos?: ChargeRef;
  /** The TEF receipt lines. */
  readonly comprovante?: readonly string[];
  /** Credit in instalments only: more than 1. */
  readonly installments?: number;
  readonly parcelCents?: number;
  /** Card interest on top of the payment's amount; more than 0 when present. */
  readonly interestCents?: number;
}

export interface PixDetails {
  /** The store PIX key used for a manual PIX, or "gateway". */
  readonly keyId: string;
  readonly key: string;
  readonly txid: string;
  /** The BR Code shown to the customer; "maquininha" for the card terminal. */
  readonly brCode: string;
  readonly status: "confirmado" | "pendente_conferencia";
  /** The operator who confirmed the payment. */
  readonly confirmedBy: string;
  /** Manual PIX confirmed without the customer's receipt: who allowed it. */
  readonly authorizedBy?: string;
  readonly receipt?: { readonly source: "anexo" | "camera" | "celular" };
  readonly chargeId?: string;
  readonly e2eId?: string;
  readonly pos?: ChargeRef;
}

export interface CrediarioInstalment {
  /** 1-based. */
  readonly n: number;
  /** YYYY-MM-DD. */
  readonly due: string;
  readonly amountCents: number;
}

/** The store's own instalment credit as a payment carries it. */
export interface CrediarioPlan {
  readonly installments: number;
  /** The payment mode's name, e.g. "Mensal". */
  readonly periodicidade: string;
  readonly intervalo: number;
  readonly unidade: "dia" | "semana" | "mes";
  readonly acrescimoCents: number;
  /** Amount + surcharge. */
  readonly totalCents: number;
  readonly multaPct: number;
  readonly jurosDiaPct: number;
  /** Adds up to the payment's amount + `acrescimoCents`. */
  readonly schedule: readonly CrediarioInstalment[];
  readonly authorizedBy?: string;
}

/** The NFC-e payment codes a store-defined form may take, with their meaning. */
export const outraFormaTPagLabels = {
  "10": "Vale-alimentação",
  "11": "Vale-refeição",
  "12": "Vale-presente",
  "13": "Vale-combustível",
  "05": "Crédito loja (convênio)",
  "99": "Outros",
} as const;

export type OutraFormaTPag = keyof typeof outraFormaTPagLabels;

/** A store-defined payment form (store setting `pdv.formas`). */
export interface OutraForma {
  readonly id: string;
  /** At most 24 characters. */
  readonly nome: string;
  readonly tPag: OutraFormaTPag;
  readonly ativo: boolean;
}

export interface Payment {
  /** Given by whoever adds the payment to the sale (see `IdentifiedPayment`). */
  readonly id?: string;
  readonly method: PaymentMethod;
  /** What this payment covers of the sale, card interest not included; more than 0. */
  readonly amountCents: number;
  readonly card?: CardDetails;
  readonly pix?: PixDetails;
  readonly vale?: { readonly code: string };
  readonly forma?: { readonly id: string; readonly nome: string; readonly tPag: OutraFormaTPag };
  /** Present when an authoriser allowed the amount above the customer's available credit. */
  readonly fiado?: { readonly authorizedBy: string };
  readonly crediario?: CrediarioPlan;
  /** Fiado and crediário: the customer whose credit the payment takes (stamped by `addPayment`). */
  readonly customerId?: string;
}

/** Who finalises the sale, where and when. */
/** A payment as `addPayment` takes it: with the id its caller made. */
export type IdentifiedPayment = Payment & { readonly id: string };

export interface FinalizeContext {
  readonly operatorId: string;
  readonly terminalId: string | null;
  readonly storeId: string | null;
  readonly cashSessionId: string;
  readonly at: number;
  /** The id of the drawer's movement, made when the sale leaves cash in the drawer. */
  readonly cashMovementId: string;
}
