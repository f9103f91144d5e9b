// The payment being built (the attempt), which routes through a peer this dialog can
// still use, and the step shown: derived from both on every render, never stored.
import { type InstallmentOption } from "../../records/instalmentOption";
import type { OutraForma, PaymentMethod } from "../../domain/payments";
import type { PaymentSession } from "./paymentSession";

/** The payment being built; cleared after every add and every failure reset. */
export interface Attempt {
  method: PaymentMethod | null;
  amount: number | null;
  row: InstallmentOption | null;
  forma: OutraForma | null;
  vale: { code: string; saldoCents: number } | null;
  available: number | null;
  pinStep: boolean;
  waiting: number | null;
  authorizedBy: string | null;
  pixStep: "qr" | "comp" | "pin" | "camera" | "celular";
  crediarioAmount: number | null;
  modeId: string | null;
}

export const noAttempt: Attempt = {
  method: null,
  amount: null,
  row: null,
  forma: null,
  vale: null,
  available: null,
  pinStep: false,
  waiting: null,
  authorizedBy: null,
  pixStep: "qr",
  crediarioAmount: null,
  modeId: null,
};

/** The routes through a peer that failed in this dialog: each stays failed until it closes. */
export interface FailedRoutes {
  terminal: boolean;
  gateway: boolean;
  tef: boolean;
}

export const noFailures: FailedRoutes = { terminal: false, gateway: false, tef: false };

/** What the routes through a peer can do in this dialog. */
export interface RouteCaps {
  terminal: boolean;
  terminalPix: boolean;
  gateway: boolean;
  tef: boolean;
}

const noRoutes: RouteCaps = { terminal: false, terminalPix: false, gateway: false, tef: false };

export function routeCaps(session: PaymentSession, failed: FailedRoutes): RouteCaps {
  return {
    terminal: !!session.pos && !failed.terminal,
    terminalPix: !!session.pos && !failed.terminal && session.pos.pix === true,
    gateway: !!session.pixGateway && !failed.gateway,
    tef: session.tef?.enabled === true && !failed.tef,
  };
}

export type PaymentView =
  | "formas"
  | "valor"
  | "valecodigo"
  | "parcelas"
  | "bandeira"
  | "crediario"
  | "crediariopin"
  | "pos"
  | "pixgw"
  | "pixqr"
  | "pixcomp"
  | "pixcamera"
  | "pixcelular"
  | "pixpin";

/** The step shown, derived from the attempt and the usable routes. */
export function paymentView(attempt: Attempt, caps: RouteCaps = noRoutes): PaymentView {
  if (attempt.method === null) return "formas";
  if (attempt.method === "vale" && attempt.vale === null) return "valecodigo";
  if (attempt.method === "vale" && attempt.amount === null) return "valor";
  if ((attempt.method === "fiado" || attempt.method === "crediario") && attempt.pinStep) return "crediariopin";
  if (attempt.method === "crediario" && attempt.crediarioAmount !== null) return "crediario";
  if (attempt.amount === null) return "valor";
  if (attempt.method === "pix") {
    if (caps.terminalPix) return "pos";
    if (caps.gateway) return "pixgw";
    const steps = { qr: "pixqr", comp: "pixcomp", pin: "pixpin", camera: "pixcamera", celular: "pixcelular" } as const;
    return steps[attempt.pixStep];
  }
  if (attempt.method === "credito" && attempt.row === null) return "parcelas";
  if (caps.terminal || caps.tef) return "pos";
  return "bandeira";
}
