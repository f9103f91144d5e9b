// The cloud's NFC-e issue as the register sees it: one result per sale, with a scriptable outcome.
import { randomInt } from "node:crypto";
import type { NfceResult as WireNfceResult } from "../../web/records/cloudRecords";
import { accessKeyCheckDigit, padDigits } from "./digits";

export type NfceStatus = "autorizada" | "pendente" | "rejeitada" | "erro";

/** The register's NFC-e result, with the statuses this cloud answers. */
export interface NfceResult extends Required<WireNfceResult> {
  status: NfceStatus;
}

export interface NfceScript {
  status: NfceStatus;
  motivo: string | null;
  /** How long the answer waits after the document was issued (a slow tax authority). */
  delayMs?: number;
}

/**
 * Two documents of one sale, as the cloud resolves them: the register's contingency
 * document is the one on the customer's paper and stands; the cloud cancels its own.
 */
export interface NfceDuplicate {
  saleId: string;
  /** The cloud's own document and the register's contingency document. */
  chaveNuvem: string;
  chaveContingencia: string;
  cancelada: string;
  mantida: string;
}

const portals: Record<string, string> = {
  homologacao: "https://www.homologacao.nfce.fazenda.sp.gov.br",
  producao: "https://www.nfce.fazenda.sp.gov.br",
};

export class NfceIssuer {
  readonly bySale = new Map<string, NfceResult>();
  readonly duplicates: NfceDuplicate[] = [];
  script: NfceScript = { status: "autorizada", motivo: null };
  private nextNumber = 1;
  readonly serie = 1;

  constructor(
    private readonly issuer: () => { document: string; environment: string },
    private readonly now: () => number,
  ) {}

  issue(saleId: string): NfceResult {
    const known = this.bySale.get(saleId);
    if (known && known.status !== "erro") return known;
    const { document, environment } = this.issuer();
    const portal = portals[environment] ?? portals.homologacao;
    const { status, motivo } = this.script;
    let result: NfceResult;
    if (status === "autorizada" || status === "pendente") {
      const numero = this.nextNumber++;
      const chave = this.accessKey(document, numero);
      result = {
        status,
        numero,
        serie: this.serie,
        chave,
        protocolo: status === "autorizada" ? "135" + padDigits(this.now() % 1e12, 12) : null,
        qrCodeUrl: `${portal}/qrcode?p=${chave}|2|${environment === "producao" ? 1 : 2}|1|${padDigits(numero, 40)}`,
        consultaUrl: `${portal}/consulta`,
        environment,
        motivo: status === "autorizada" ? "Autorizado o uso da NF-e" : motivo,
      };
    } else {
      result = {
        status,
        numero: 0,
        serie: this.serie,
        chave: "",
        protocolo: null,
        qrCodeUrl: null,
        consultaUrl: null,
        environment,
        motivo: motivo ?? (status === "rejeitada" ? "Rejeição: dados da nota inválidos" : "Falha na comunicação com a SEFAZ"),
      };
    }
    this.bySale.set(saleId, result);
    return result;
  }

  /**
   * A contingency document the register issued for a sale: when the cloud issued its own
   * for the same sale too (its answer came too late for the register), the cloud's own is
   * cancelled, whichever came first: the customer holds the contingency one (once per pair).
   */
  contingencyIssued(saleId: string, chave: string): NfceDuplicate | null {
    const own = this.bySale.get(saleId);
    if (!own || !own.chave || own.chave === chave || (own.status !== "autorizada" && own.status !== "pendente")) return null;
    const known = this.duplicates.find((d) => d.saleId === saleId && d.chaveContingencia === chave);
    if (known) return known;
    const duplicate: NfceDuplicate = { saleId, chaveNuvem: own.chave, chaveContingencia: chave, cancelada: own.chave, mantida: chave };
    this.duplicates.push(duplicate);
    return duplicate;
  }

  /** cUF 35, AAMM, CNPJ, model 65, series, number, tpEmis 1, cNF and the check digit. */
  private accessKey(document: string, numero: number): string {
    const date = new Date(this.now());
    const yymm = padDigits(date.getUTCFullYear() % 100, 2) + padDigits(date.getUTCMonth() + 1, 2);
    const body =
      "35" +
      yymm +
      document.padStart(14, "0").slice(0, 14) +
      "65" +
      padDigits(this.serie, 3) +
      padDigits(numero, 9) +
      "1" +
      padDigits(randomInt(0, 99999999), 8);
    return body + accessKeyCheckDigit(body);
  }
}
