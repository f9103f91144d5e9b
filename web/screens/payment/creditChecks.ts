// The checks on picking fiado or crediário: the operator may sell on credit, the sale
// has a registered customer (with document and phone for crediário), and the customer's
// credit left for this sale (less what its earlier fiado and crediário took) either
// covers something or the store lets someone authorise going above it.
import type { LocalDb } from "../../data/localDb";
import { customerById } from "../../data/customerStore";
import { customerCredit } from "../../domain/customers";
import { formatBRL } from "../../domain/money";
import { creditLeftForSale } from "../../domain/payments";
import { hasPermission } from "../../domain/permissions";
import type { Sale } from "../../domain/sale";
import type { PaymentSession } from "./paymentSession";
import type { Attempt } from "./paymentView";

/** The refusal to show, or how the attempt goes on. */
export type CreditPick = { refusal: string } | { attempt: Partial<Attempt> };

export async function pickFiado(db: LocalDb, session: PaymentSession, sale: Sale): Promise<CreditPick> {
  if (!hasPermission(session, "fiado.receber")) return { refusal: "Seu papel não vende fiado" };
  const customerId = sale.customer?.id;
  if (!customerId) return { refusal: "Identifique o cliente (F5) para vender fiado" };
  const credit = await customerCredit(db, customerId);
  if (!credit) return { refusal: "Cliente não encontrado neste caixa: sincronize e tente de novo" };
  const available = creditLeftForSale(credit, sale);
  if (available <= 0) {
    if (session.crediario?.semLimite === "exigir") {
      return {
        refusal:
          credit.limit > 0
            ? `Sem crédito no fiado: limite ${formatBRL(credit.limit)}, devendo ${formatBRL(credit.balance + credit.pending)}`
            : "Este cliente não tem limite de crédito (painel → Clientes)",
      };
    }
    return { attempt: { method: "fiado", available, pinStep: true } };
  }
  return { attempt: { method: "fiado", available } };
}

export async function pickCrediario(db: LocalDb, session: PaymentSession, sale: Sale): Promise<CreditPick> {
  if (!hasPermission(session, "crediario.operar")) return { refusal: "Seu papel não vende no crediário" };
  const customerId = sale.customer?.id;
  if (!customerId) return { refusal: "Identifique o cliente (F5) para vender no crediário" };
  const customer = await customerById(db, customerId);
  if (!customer?.document || !customer.phone) return { refusal: "Crediário exige CPF e telefone no cadastro do cliente (painel → Clientes)" };
  const credit = await customerCredit(db, customerId);
  const available = creditLeftForSale(credit, sale);
  const noCredit = available <= 0;
  if (noCredit && session.crediario?.semLimite === "exigir") {
    return {
      refusal:
        credit && credit.limit > 0
          ? `Sem crédito: limite ${formatBRL(credit.limit)}, em aberto ${formatBRL(credit.balance + credit.pending)}`
          : "Este cliente não tem limite de crédito (painel → Clientes)",
    };
  }
  return { attempt: { method: "crediario", available, pinStep: noCredit } };
}
