// PIX gateway charges, card-terminal charges and phone receipt links, with outcomes
// that tests script: a charge waits for a number of polls and then takes the scripted status.
import { randomBytes } from "node:crypto";
import type {
  ComprovanteLink as WireComprovanteLink,
  PixCharge as WirePixCharge,
  PixChargeStatus as PixStatus,
  PosCharge as WirePosCharge,
  PosChargeRequest,
  PosChargeStatus as PosStatus,
} from "../../web/records/cloudRecords";
import { dynamicPixCode } from "./pixCode";

export type { PixStatus, PosStatus };

/** A PIX charge as the register reads it, with the sale it was made for. */
export interface PixCharge extends Required<WirePixCharge> {
  saleId: string;
}

/** A terminal charge as the register reads it, with its request key and sale. */
export interface PosCharge extends Required<WirePosCharge> {
  requestKey: string;
  saleId: string;
}

/** A receipt link as the register reads it, with what the phone did with it. */
export interface ComprovanteLink extends WireComprovanteLink {
  received: boolean;
  saleId: string;
  paymentId: string;
}

export interface PixScript {
  /** The status a waiting charge takes after `afterPolls` polls; null keeps it waiting. */
  outcome: PixStatus | null;
  afterPolls: number;
}

export interface PosScript {
  outcome: PosStatus | null;
  afterPolls: number;
  reason: string | null;
  brand: string;
  /** Monthly interest in hundredths of a per cent added to credit charges in instalments. */
  interestBasisPoints: number;
  /** When false, a cancel of a waiting charge is refused (the terminal is already processing). */
  cancelAccepted: boolean;
}

function digits(count: number): string {
  let text = "";
  for (const byte of randomBytes(count)) text += String(byte % 10);
  return text;
}

function chargeId(prefix: string): string {
  return prefix + randomBytes(9).toString("hex");
}

export class Charges {
  readonly pix = new Map<string, PixCharge & { polls: number }>();
  readonly pos = new Map<string, PosCharge & { polls: number }>();
  readonly posByRequestKey = new Map<string, string>();
  readonly pixByRequestKey = new Map<string, string>();
  readonly links = new Map<string, ComprovanteLink>();
  pixScript: PixScript = { outcome: "paga", afterPolls: 2 };
  posScript: PosScript = { outcome: "aprovada", afterPolls: 2, reason: null, brand: "Visa", interestBasisPoints: 0, cancelAccepted: true };

  constructor(
    private readonly merchant: () => { name: string; city: string },
    private readonly now: () => number,
  ) {}

  /** A gateway charge; a repeated request key answers the charge it already made. */
  createPix(saleId: string, amountCents: number, requestKey: string | null = null): PixCharge {
    const known = requestKey === null ? undefined : this.pixByRequestKey.get(requestKey);
    if (known) return publicPix(this.pix.get(known)!);
    const id = chargeId("pix_");
    if (requestKey !== null) this.pixByRequestKey.set(requestKey, id);
    const { name, city } = this.merchant();
    const charge = {
      id,
      status: "aguardando" as PixStatus,
      brCode: dynamicPixCode("pix.devcloud.local/qr/v2/" + id, amountCents, name, city),
      amountCents,
      provider: "devcloud",
      e2eId: null,
      saleId,
      polls: 0,
    };
    this.pix.set(id, charge);
    return publicPix(charge);
  }

  pollPix(id: string): PixCharge | null {
    const charge = this.pix.get(id);
    if (!charge) return null;
    charge.polls++;
    if (charge.status === "aguardando" && this.pixScript.outcome && charge.polls >= this.pixScript.afterPolls) this.settlePix(charge, this.pixScript.outcome);
    return publicPix(charge);
  }

  settlePix(charge: PixCharge, status: PixStatus): void {
    charge.status = status;
    if (status === "paga") charge.e2eId = "E" + digits(31);
  }

  cancelPix(id: string): PixCharge | null {
    const charge = this.pix.get(id);
    if (!charge) return null;
    if (charge.status === "aguardando") charge.status = "cancelada";
    return publicPix(charge);
  }

  /** A terminal charge; a repeated request key answers the charge it already made. */
  createPos(request: PosChargeRequest): PosCharge {
    const known = this.posByRequestKey.get(request.requestKey);
    if (known) return publicPos(this.pos.get(known)!);
    const interest =
      request.method === "credito" && request.installments > 1
        ? Math.round((request.amountCents * this.posScript.interestBasisPoints * request.installments) / 10000)
        : 0;
    const charge = {
      id: chargeId("pos_"),
      status: "aguardando" as PosStatus,
      method: request.method,
      amountCents: request.amountCents,
      chargedCents: request.amountCents + interest,
      installments: request.installments,
      brand: null,
      nsu: null,
      authorization: null,
      reason: null,
      provider: "devcloud",
      requestKey: request.requestKey,
      saleId: request.saleId,
      polls: 0,
    };
    this.pos.set(charge.id, charge);
    this.posByRequestKey.set(request.requestKey, charge.id);
    return publicPos(charge);
  }

  pollPos(id: string): PosCharge | null {
    const charge = this.pos.get(id);
    if (!charge) return null;
    charge.polls++;
    if (charge.status === "aguardando" && this.posScript.outcome && charge.polls >= this.posScript.afterPolls)
      this.settlePos(charge, this.posScript.outcome, this.posScript.reason);
    return publicPos(charge);
  }

  settlePos(charge: PosCharge, status: PosStatus, reason: string | null): void {
    charge.status = status;
    charge.reason = reason;
    if (status === "aprovada") {
      charge.nsu = digits(6);
      charge.authorization = digits(6);
      if (charge.method !== "pix") charge.brand = this.posScript.brand;
    }
  }

  cancelPos(id: string): { cancelled: boolean; charge: PosCharge } | null {
    const charge = this.pos.get(id);
    if (!charge) return null;
    if (charge.status !== "aguardando" || !this.posScript.cancelAccepted) return { cancelled: false, charge: publicPos(charge) };
    this.settlePos(charge, "cancelada", "cancelada no caixa");
    return { cancelled: true, charge: publicPos(charge) };
  }

  createLink(baseUrl: string, saleId: string, paymentId: string): ComprovanteLink {
    const id = chargeId("cmp_");
    const link = { id, url: `${baseUrl}/comprovante/${id}`, expiresAt: this.now() + 10 * 60 * 1000, received: false, saleId, paymentId };
    this.links.set(id, link);
    return { ...link };
  }
}

function publicPix({ polls: _polls, ...charge }: PixCharge & { polls: number }): PixCharge {
  return charge;
}

function publicPos({ polls: _polls, ...charge }: PosCharge & { polls: number }): PosCharge {
  return charge;
}
