// The peers the charge routes talk to (the cloud's charges and phone links, the TEF
// manager), and what the payment screen lends every route: its sale, its messages and
// its one way of adding a payment.
import { SALE_ENDED, type ChargeDeps, type ChargePeers } from "../../checkout/charges";
import type { LocalDb, Statement } from "../../data/localDb";
import { tefIdentificacao } from "../../devices/tefIdentificacao";
import { openTefTransport, type TefFolders, type TefTransport } from "../../devices/tefTransport";
import type { Payment } from "../../domain/payments";
import type { CloudContext } from "../../sync/apiFetch";
import * as chargesApi from "../../sync/chargesApi";
import type { ComprovanteLink, ComprovanteLinkState } from "../../records/cloudRecords";
import type { PaymentSession } from "./paymentSession";

/** The peers the charge routes talk to; the cloud's and the host's by default. */
export interface PaymentPeers extends ChargePeers {
  createComprovanteLink(link: { saleId: string; paymentId: string }): Promise<ComprovanteLink>;
  getComprovanteLink(id: string): Promise<ComprovanteLinkState>;
  openTef(folders: TefFolders): TefTransport;
  tefIdentificacao(): number;
  /** Pause between polls (1,500 ms for the cloud). */
  pollMs?: number;
}

export function cloudPeers(cloud: CloudContext | null | undefined): PaymentPeers {
  const needCloud = (): CloudContext => {
    if (!cloud) throw new Error("sem conexão com a nuvem");
    return cloud;
  };
  return {
    createPixCharge: async (charge) => chargesApi.createPixCharge(needCloud(), charge),
    getPixCharge: async (id) => chargesApi.getPixCharge(needCloud(), id),
    cancelPixCharge: async (id) => chargesApi.cancelPixCharge(needCloud(), id),
    createPosCharge: async (request) => chargesApi.createPosCharge(needCloud(), request),
    getPosCharge: async (id) => chargesApi.getPosCharge(needCloud(), id),
    cancelPosCharge: async (id) => chargesApi.cancelPosCharge(needCloud(), id),
    createComprovanteLink: async (link) => chargesApi.createComprovanteLink(needCloud(), link),
    getComprovanteLink: async (id) => chargesApi.getComprovanteLink(needCloud(), id),
    openTef: openTefTransport,
    tefIdentificacao: () => tefIdentificacao(),
  };
}

/** What the screen lends a charge route, as of the render that started its exchange. */
export interface RouteHost {
  db: LocalDb;
  session: PaymentSession;
  saleId: string;
  operatorId: string;
  peers: PaymentPeers;
  /** The screen's `onAdd`: `alsoWrite` joins the batch that stores the sale with the payment. */
  onAdd: (payment: Payment, alsoWrite?: Statement[]) => Promise<string | null>;
  newId: () => string;
  now: () => number;
  setMessage(text: string | null): void;
  /** Adds the payment and starts over on the method list: null, or the refusal shown there. */
  addAnswer(payment: Payment): Promise<string | null>;
  /** Starts over on the method list showing `text` (the failure reset). */
  startOver(text: string | null): void;
  /** Marks the route failed for the rest of this dialog: the attempt goes on to the next route. */
  markFailed(route: "terminal" | "gateway" | "tef"): void;
  closeDialog(): void;
}

/** The charges module's dependencies as the dialog lends them: its sale takes the payment of a charge of that sale. */
export function chargeDepsOf(host: RouteHost): ChargeDeps {
  return {
    db: host.db,
    peers: host.peers,
    holder: { addToSale: (saleId, payment, alsoWrite) => (saleId === host.saleId ? host.onAdd(payment, alsoWrite) : Promise.resolve(SALE_ENDED)) },
    now: host.now,
  };
}
