// NFC-e issued by the register itself in off-line contingency (tpEmis 9): the
// document is numbered in the kit's series, signed with the kit's certificate,
// given its QR code and queued in the outbox for the cloud to transmit.
import { contingencyIssueStatements, readContingencyKitText, nextAfterIssued, readContingencyNext, selectProductTaxData } from "../data/contingencyStore";
import type { LocalDb, Statement } from "../data/localDb";
import { amountPaid } from "../domain/payments/amounts";
import { saleServiceFeeCents } from "../domain/sale/totals";
import * as v from "valibot";
import { contingencyKitSchema } from "../records/kv";
import { fieldsAtFault } from "../records/parse";
import type { Sale } from "../records/sale";
import type { NfceResult } from "../records/cloudRecords";
import { buildAccessKey } from "./nfceAccessKey";
import { NfceError } from "./nfceError";
import { computeNfceFiscalData, type NfceFiscalData, type ProductTaxData } from "./nfceFiscal";
import { nfceEndpoints, nfceQrCodeUrl } from "./nfceQrCode";
import { signEnveloped } from "./nfceSignature";
import { brasiliaParts } from "./nfceText";
import { buildInfNFe, wrapNFe, type NfceEndereco, type NfceEnvironment } from "./nfceXml";

/**
 * The contingency kit the cloud gives the register (kv `contingency_kit`).
 * `privateKeyPkcs8` and `cscToken` are secrets: they never leave this module
 * in a message, an event or a result.
 */
export interface ContingencyKit {
  readonly uf: string;
  readonly environment: NfceEnvironment;
  readonly cnpj: string;
  readonly ie: string;
  readonly razao: string;
  readonly serie: number;
  readonly endereco: NfceEndereco;
  readonly privateKeyPkcs8: string;
  readonly certificateDer: string;
  readonly cscId: string | number;
  readonly cscToken: string;
}

/** One document issued in contingency. */
export interface ContingencyNfce {
  readonly chave: string;
  readonly numero: number;
  readonly serie: number;
  readonly xml: string;
  readonly qrCodeUrl: string;
  readonly consultaUrl: string;
  readonly digestValue: string;
  readonly issuedAt: number;
  /** The environment of the kit that signed it. */
  readonly environment: NfceEnvironment;
}

export const CONTINGENCY_JUSTIFICATION = "Sem conexao com a internet no momento da venda";
const TP_EMIS_CONTINGENCY = 9;
const MAX_NUMBER = 999_999_999;
const MAX_CNF = 99_999_998;
// What the layout holds: items (det) and payments (detPag) of one document.
const MAX_ITEMS = 990;
const MAX_PAYMENTS = 100;

/** A uniform integer from 0 to bound - 1 from the platform's cryptographic random source. */
function cryptoRandomBelow(bound: number): number {
  const limit = Math.floor(0x1_0000_0000 / bound) * bound;
  const word = new Uint32Array(1);
  for (;;) {
    crypto.getRandomValues(word);
    if (word[0] < limit) return word[0] % bound;
  }
}

/**
 * The access key's random code, 1 to 99,999,998, drawn again when it equals
 * the document's number or its eight digits are one digit repeated.
 */
export function drawCnf(numero: number, randomBelow: (bound: number) => number = cryptoRandomBelow): number {
  for (;;) {
    const cNF = 1 + randomBelow(MAX_CNF);
    if (cNF !== numero && !/^(\d)\1{7}$/.test(String(cNF).padStart(8, "0"))) return cNF;
  }
}

/**
 * The kit as stored, read by its schema; the CNPJ, IE and CEP may come with their
 * punctuation. A kit that cannot be read or lacks a field fails naming the fields
 * only, never their values.
 */
export function parseContingencyKit(text: string): ContingencyKit {
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    // The parser's message quotes the text, and the text holds secrets.
    throw new NfceError("Kit de contingência ilegível");
  }
  if (typeof raw !== "object" || raw === null || Array.isArray(raw)) throw new NfceError("Kit de contingência ilegível");
  const kit = v.safeParse(contingencyKitSchema, raw);
  if (!kit.success) throw new NfceError(`Kit de contingência incompleto: ${fieldsAtFault(kit.issues).join(", ")}`);
  return kit.output as unknown as ContingencyKit;
}

/**
 * Refuses a sale the document could not represent as the authority accepts it:
 * more items or payments than the layout holds, one with a service fee (the
 * payments would exceed the document's total), one of total zero (no payment to
 * declare), or one whose payments less the change differ from its total.
 */
function refuseUnrepresentable(sale: Sale, fiscal: NfceFiscalData): void {
  if (fiscal.itens.length > MAX_ITEMS) throw new NfceError(`A NFC-e aceita até ${MAX_ITEMS} itens`);
  if (fiscal.pagamentos.length > MAX_PAYMENTS) throw new NfceError(`A NFC-e aceita até ${MAX_PAYMENTS} pagamentos`);
  if ((sale.serviceFeeCents ?? saleServiceFeeCents(sale)) !== 0) {
    throw new NfceError("Venda com taxa de serviço não pode ter NFC-e em contingência");
  }
  if ((sale.totalCents ?? 0) <= 0) throw new NfceError("Venda de valor zero não pode ter NFC-e em contingência");
  const paid = amountPaid(sale) - (sale.changeCents ?? 0);
  if (paid !== sale.totalCents) {
    throw new NfceError(`Pagamentos (${paid}) diferentes do total da venda (${sale.totalCents})`);
  }
}

export interface BuildContingencyInput {
  readonly sale: Sale;
  readonly products: ReadonlyMap<string, ProductTaxData>;
  readonly numero: number;
  readonly now: number;
}

/** Builds, signs and completes the contingency document of a finalised sale. */
export async function buildContingencyNfce(kit: ContingencyKit, { sale, products, numero, now }: BuildContingencyInput): Promise<ContingencyNfce> {
  const addresses = nfceEndpoints(kit.uf, kit.environment);
  if (!addresses) throw new NfceError(`Contingência ainda não disponível para ${kit.uf}`);
  if (sale.status !== "finalizada") throw new NfceError("Só uma venda finalizada pode ter NFC-e");
  const fiscal = computeNfceFiscalData(sale, products);
  refuseUnrepresentable(sale, fiscal);
  if (!Number.isSafeInteger(numero) || numero < 1 || numero > MAX_NUMBER) {
    throw new NfceError(`Número de NFC-e fora da faixa: ${numero}`);
  }

  const chave = buildAccessKey({
    uf: kit.uf,
    issuedAt: now,
    cnpj: kit.cnpj,
    serie: kit.serie,
    numero,
    tpEmis: TP_EMIS_CONTINGENCY,
    cNF: drawCnf(numero),
  });
  const justificativa = CONTINGENCY_JUSTIFICATION.slice(0, 256);
  const infNFe = buildInfNFe({
    doc: {
      ref: chave,
      chave,
      environment: kit.environment,
      tpEmis: TP_EMIS_CONTINGENCY,
      serie: kit.serie,
      numero,
      issuedAt: now,
      emitente: { cnpj: kit.cnpj, ie: kit.ie, uf: kit.uf, regime: "simples", razao: kit.razao },
      ...fiscal,
    },
    endereco: kit.endereco,
    dhEmi: now,
    contingencia: { dhCont: now, justificativa },
  });
  const signed = await signEnveloped(infNFe, kit.privateKeyPkcs8, kit.certificateDer);
  const qrCodeUrl = await nfceQrCodeUrl({
    baseUrl: addresses.qr,
    chave,
    tpAmb: kit.environment === "producao" ? 1 : 2,
    dia: brasiliaParts(now).day,
    totalCents: fiscal.totalCents,
    digestValue: signed.digestValue,
    cscId: kit.cscId,
    cscToken: kit.cscToken,
  });
  return {
    chave,
    numero,
    serie: kit.serie,
    xml: wrapNFe(signed, qrCodeUrl, addresses.chave),
    qrCodeUrl,
    consultaUrl: addresses.chave,
    digestValue: signed.digestValue,
    issuedAt: now,
    environment: kit.environment,
  };
}

// One issue at a time per database: the number read and the number written
// belong to the same issue, so two sales never share a number.
const issuing = new WeakMap<LocalDb, Promise<unknown>>();

function oneAtATime<T>(db: LocalDb, task: () => Promise<T>): Promise<T> {
  const previous = issuing.get(db) ?? Promise.resolve();
  const result = previous.then(task, task);
  issuing.set(
    db,
    result.catch(() => undefined),
  );
  return result;
}

/**
 * Issues the contingency NFC-e of a finalised sale: null when no kit is stored.
 * The next number and the `nfce.contingencia` event are written in one batch;
 * any failure before it consumes no number and writes nothing.
 */
export function issueContingencyNfce(
  db: LocalDb,
  sale: Sale,
  now: number = Date.now(),
  alsoWrite: (nfce: ContingencyNfce) => Statement[] = () => [],
): Promise<ContingencyNfce | null> {
  return oneAtATime(db, async () => {
    const kitText = await readContingencyKitText(db);
    if (kitText === null) return null;
    const kit = parseContingencyKit(kitText);
    const stored = await readContingencyNext(db);
    const numero = Math.max(stored && stored.serie === kit.serie ? stored.next : 1, await nextAfterIssued(db, kit.serie));
    const products = await selectProductTaxData(
      db,
      (sale.lines ?? []).map((line) => line.productId),
    );
    const nfce = await buildContingencyNfce(kit, { sale, products, numero, now });
    const payload = {
      saleId: sale.id,
      chave: nfce.chave,
      serie: nfce.serie,
      numero: nfce.numero,
      xml: nfce.xml,
      qrCodeUrl: nfce.qrCodeUrl,
      consultaUrl: nfce.consultaUrl,
      environment: kit.environment,
      totalCents: sale.totalCents,
      issuedAt: now,
      sale,
    };
    await db.batch([...contingencyIssueStatements({ serie: kit.serie, next: numero + 1 }, payload, now), ...alsoWrite(nfce)]);
    return nfce;
  });
}

/** The fiscal outcome the receipt prints for a contingency document, in the environment of the kit that signed it. */
export function contingencyNfceResult(nfce: ContingencyNfce): NfceResult {
  return {
    status: "contingencia",
    serie: nfce.serie,
    numero: nfce.numero,
    chave: nfce.chave,
    protocolo: null,
    consultaUrl: nfce.consultaUrl,
    qrCodeUrl: nfce.qrCodeUrl,
    environment: nfce.environment,
  };
}

/** The operator's message after a contingency issue. */
export function contingencyIssuedMessage(nfce: Pick<ContingencyNfce, "numero">): string {
  return `NFC-e ${nfce.numero} emitida em contingência: será transmitida quando a internet voltar`;
}

/** The operator's message when the contingency issue failed. */
export function contingencyFailedMessage(error: unknown): string {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : String(error);
  return `NFC-e não emitida em contingência: ${text}`;
}
