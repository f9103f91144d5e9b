// The manual PIX: the store's own key drawn as a static BR Code, confirmed by the
// operator under the store's receipt policy. What the PIX steps decide, and the
// payment they add.
import { pixTxid, type Payment } from "../../domain/payments";
import { operatorCan } from "../../domain/permissions";
import type { Sale } from "../../domain/sale";
import { buildPixBrCode, PixBrCodeError } from "../../payments/pixBrCode";
import type { PaymentSession, PixKeySetting, PixReceiptPolicy } from "./paymentSession";

export const PIX_PERMISSION = "pix.confirmarSemComprovante";

export type PixRequirement = "obrigatorio" | "opcional" | "nao_pedir";

/** Whether the store asks for the customer's PIX receipt for this amount. */
export function pixReceiptRequirement(policy: PixReceiptPolicy | undefined, amountCents: number): PixRequirement {
  if (policy?.modo === "sempre") return "obrigatorio";
  if (policy?.modo === "acima") return amountCents > policy.acimaCents ? "obrigatorio" : "opcional";
  return "nao_pedir";
}

/** Whether a PIX without receipt needs someone's PIN: always when required, else by the store's policy. */
export function pixNeedsPin(session: Pick<PaymentSession, "pixPolicy" | "operator">, requirement: PixRequirement): boolean {
  if (requirement === "obrigatorio") return true;
  return session.pixPolicy === "autorizado" && !(session.operator && operatorCan(session.operator, PIX_PERMISSION));
}

/** The static BR Code of `amountCents` to the store's key, for this sale's next payment. */
export function manualPixBrCode(key: PixKeySetting, amountCents: number, sale: Sale): string {
  return buildPixBrCode({ key: key.key, merchantName: key.merchantName, merchantCity: key.merchantCity, amountCents, txid: pixTxid(sale) });
}

/**
 * Why the store's PIX key cannot make a BR Code (empty, outside ASCII, too long), as the
 * operator reads it; null when it can, or when there is no key.
 */
export function pixKeyProblem(key: PixKeySetting | null | undefined): string | null {
  if (!key) return null;
  try {
    buildPixBrCode({ key: key.key, merchantName: key.merchantName, merchantCity: key.merchantCity, amountCents: 1, txid: "0".repeat(25) });
    return null;
  } catch (error) {
    const reason = error instanceof PixBrCodeError ? error.message.replace(/^BR Code inválido: /, "") : String(error);
    return `A chave PIX da loja não gera o QR Code (${reason}): corrija a chave no painel e sincronize, e receba de outra forma`;
  }
}

export interface ManualPix {
  key: PixKeySetting;
  /** The payment's id, drawn before it exists: its receipt event and phone link carry it. */
  paymentId: string;
  amountCents: number;
  sale: Sale;
  operatorId: string;
}

/** The manual PIX payment, waiting for the store to check it; `extra` says how it was confirmed. */
export function manualPixPayment(pix: ManualPix, extra: Partial<NonNullable<Payment["pix"]>>): Payment {
  return {
    id: pix.paymentId,
    method: "pix",
    amountCents: pix.amountCents,
    pix: {
      keyId: pix.key.id,
      key: pix.key.key,
      txid: pixTxid(pix.sale),
      brCode: manualPixBrCode(pix.key, pix.amountCents, pix.sale),
      status: "pendente_conferencia",
      confirmedBy: pix.operatorId,
      ...extra,
    },
  };
}

const RECEIPT_TYPES = ["image/png", "image/jpeg", "image/webp", "application/pdf"];
const RECEIPT_MAX_BYTES = 5_000_000;

/** Why a picked receipt file is refused, or null when it is taken. */
export function receiptFileProblem(file: Pick<Blob, "type" | "size">): string | null {
  if (!RECEIPT_TYPES.includes(file.type)) return "Envie uma imagem (PNG, JPG, WebP) ou PDF";
  if (file.size > RECEIPT_MAX_BYTES) return "Arquivo de até 5 MB";
  return null;
}

/** The file's bytes in Base64 (standard alphabet, padded), read by the platform. */
export function base64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).slice(String(reader.result).indexOf(",") + 1));
    reader.onerror = () => reject(reader.error ?? new Error("arquivo ilegível"));
    reader.readAsDataURL(file);
  });
}
