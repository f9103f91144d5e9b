// Shared by the NFC-e tests: a throw-away signing certificate made with openssl,
// the official schema check (xmllint) and signature check (xmlsec1), and a
// contingency kit and finalised sales to issue.
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { finalizedSale } from "../../domain/payments/finalize";
import type { Payment } from "../../records/payment";
import type { Sale, SaleLine } from "../../records/sale";
import type { ContingencyKit } from "../nfceContingency";
import type { ProductTaxData } from "../nfceFiscal";

const run = promisify(execFile);

/** The official NF-e 4.00 schemas (PL_009), kept beside these tests. */
export const XSD = fileURLToPath(new URL("./nfe-xsd/nfe_v4.00.xsd", import.meta.url));

export interface TestSigner {
  readonly dir: string;
  /** PKCS#8, Base64. */
  readonly privateKeyPkcs8: string;
  /** DER, Base64. */
  readonly certificateDer: string;
  readonly certificatePem: string;
  dispose(): void;
}

function pemBody(pem: string): string {
  return pem.replace(/-----[^-]+-----/g, "").replace(/\s+/g, "");
}

/** A self-signed RSA 2048 certificate and its PKCS#8 key, in a private temporary folder. */
export async function makeTestSigner(): Promise<TestSigner> {
  const dir = mkdtempSync(join(tmpdir(), "varu-nfce-"));
  const key = join(dir, "key.pem");
  const cert = join(dir, "cert.pem");
  await run("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=Loja Teste"]);
  return {
    dir,
    privateKeyPkcs8: pemBody(readFileSync(key, "utf8")),
    certificateDer: pemBody(readFileSync(cert, "utf8")),
    certificatePem: cert,
    dispose: () => rmSync(dir, { recursive: true, force: true }),
  };
}

let fileCounter = 0;

function writeXml(signer: TestSigner, xml: string): string {
  fileCounter += 1;
  const file = join(signer.dir, `doc-${fileCounter}.xml`);
  writeFileSync(file, xml);
  return file;
}

/** xmllint against the official schema: null when valid, else its complaint. */
export async function schemaProblems(signer: TestSigner, xml: string): Promise<string | null> {
  try {
    await run("xmllint", ["--noout", "--schema", XSD, writeXml(signer, xml)]);
    return null;
  } catch (error) {
    return String((error as { stderr?: string }).stderr ?? error);
  }
}

/** xmlsec1 verifies the enveloped signature of `infNFe` with the test certificate as the trusted one. */
export async function signatureVerifies(signer: TestSigner, xml: string): Promise<boolean> {
  try {
    await run("xmlsec1", ["--verify", "--id-attr:Id", "infNFe", "--trusted-pem", signer.certificatePem, writeXml(signer, xml)]);
    return true;
  } catch {
    return false;
  }
}

export function testKit(signer: TestSigner, fields: Partial<ContingencyKit> = {}): ContingencyKit {
  return {
    uf: "SP",
    environment: "producao",
    cnpj: "12345678000195",
    ie: "123456789012",
    razao: "Padaria Pão & Cia Ltda",
    serie: 1,
    endereco: {
      xLgr: "Rua das Flores",
      nro: "100",
      xBairro: "Centro",
      cMun: "3550308",
      xMun: "São Paulo",
      cep: "01001-000",
      fone: "(11) 3333-4444",
    },
    privateKeyPkcs8: signer.privateKeyPkcs8,
    certificateDer: signer.certificateDer,
    cscId: "000001",
    cscToken: "CSC-SECRETO-0123456789",
    ...fields,
  };
}

/** Tax data of the products the sample sales use. */
export const sampleProducts: ReadonlyMap<string, ProductTaxData> = new Map([
  ["prod-pao", { ncm: "19059090", cest: null, internalCode: "123" }],
  ["prod-refri", { ncm: "22021000", cest: "0300700", internalCode: null }],
  ["prod-celular", { ncm: "85171231", cest: null, internalCode: "CEL01" }],
]);

let lineCounter = 0;

export function line(fields: Partial<SaleLine> & Pick<SaleLine, "productId" | "name">): SaleLine {
  lineCounter += 1;
  const unitPriceCents = fields.unitPriceCents ?? 1000;
  const quantity = fields.quantity ?? 1;
  return {
    lineId: `linha-${lineCounter}`,
    unit: "UN",
    unitPriceCents,
    quantity,
    totalCents: fields.totalCents ?? Math.round(unitPriceCents * quantity),
    ...fields,
  };
}

/** The sale finalised as the register records it. */
export function finalised(lines: SaleLine[], payments: Payment[], fields: Partial<Sale> = {}): Sale {
  const sale: Sale = { id: "01937a2b-4c5d-7e6f-8a9b-0c1d2e3f4a5b", lines, selected: null, payments, ...fields };
  return finalizedSale(sale, {
    operatorId: "op-1",
    terminalId: "term-1",
    storeId: "loja-1",
    cashSessionId: "caixa-1",
    at: Date.UTC(2025, 11, 15, 15, 0),
  });
}

/** Bread by weight and two soft drinks, paid in cash with change, and a CPF on the sale. */
export function sampleSale(fields: Partial<Sale> = {}): Sale {
  return finalised(
    [
      line({ productId: "prod-pao", name: "Pão francês", unit: "KG", unitPriceCents: 1290, quantity: 0.5, totalCents: 645 }),
      line({ productId: "prod-refri", name: "Refrigerante 2L", unitPriceCents: 800, quantity: 2 }),
    ],
    [{ id: "pg-1", method: "dinheiro", amountCents: 3000 }],
    { customer: { id: null, name: null, document: "529.982.247-25" }, ...fields },
  );
}
