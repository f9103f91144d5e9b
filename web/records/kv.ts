// The JSON values the register keeps in kv, each read back by its schema: a value
// written by an older program, or edited by hand, is set aside when it does not match.
import * as v from "valibot";
import { cents, id, instant, maybe, text, whole } from "./fields";
import { nfceResultSchema } from "./cloud";
import { documentChars } from "./storedForms";

/**
 * A sale in progress or held: an id and lists of line and payment records. Whether
 * its lines can be shown and totalled is the sale screen's question (`isDrawableSale`):
 * a sale kept with a line it cannot draw stays kept, is named on screen and is
 * cancelled into the books; it is not set aside.
 */
export const saleSchema = v.looseObject({
  id,
  lines: v.array(v.looseObject({})),
  selected: v.optional(v.nullable(text)),
  payments: maybe(v.array(v.looseObject({}))),
});

/**
 * kv `tef_pending`: one TEF exchange on the books, from its request ("pedido") to its
 * approval waiting for confirmation ("aprovada"). An approval kept before requests
 * were written down has no stage, deadline or finalisation.
 */
export const pendingTefSchema = v.object({
  stage: v.optional(v.picklist(["pedido", "aprovada"]), "aprovada"),
  saleId: id,
  paymentId: id,
  identificacao: whole(0, Number.MAX_SAFE_INTEGER - 1),
  deadline: v.optional(instant, 0),
  rede: v.nullable(text),
  nsu: v.nullable(text),
  finalizacao: v.optional(text, ""),
  reqDir: text,
  respDir: text,
});

/** kv `orphan_charges`: a paid charge that reached no sale. */
export const orphanChargeSchema = v.object({
  chargeId: id,
  saleId: id,
  amountCents: cents,
  method: text,
  provider: text,
  why: text,
  operatorId: text,
  at: instant,
});

/** kv `pending_charges`: a PIX or card-terminal charge asked of the cloud and not ended yet. */
export const chargeIntentSchema = v.object({
  key: id,
  kind: v.picklist(["pix", "pos"]),
  saleId: id,
  method: v.picklist(["pix", "debito", "credito"]),
  amountCents: cents,
  installments: whole(0, 99),
  row: v.nullable(
    v.object({
      n: whole(1, 99),
      parcelCents: cents,
      totalCents: cents,
      interestCents: cents,
      semJuros: v.boolean(),
    }),
  ),
  operatorId: text,
  chargeId: v.nullable(id),
  provider: v.nullable(text),
  at: instant,
});

/** kv `nfce_pending`: a recorded sale waiting for its fiscal document. */
export const pendingNfceSchema = v.object({ saleId: id, at: instant });

/** kv `last_nfce`: the fiscal outcome of the newest sale that had one. */
export const rememberedNfceSchema = v.object({ saleId: id, nfce: nfceResultSchema });

const filled = v.pipe(
  text,
  v.check((value) => value.trim() !== ""),
);
const loose = (value: unknown) => (typeof value === "string" ? value : "");

/**
 * kv `contingency_kit`: what the contingency issuer needs, as the catalogue sent it.
 * The CNPJ, IE and CEP may come with their punctuation and are read without it.
 */
export const contingencyKitSchema = v.looseObject({
  uf: v.pipe(v.unknown(), v.transform(loose), v.regex(/^[A-Z]{2}$/)),
  environment: v.picklist(["homologacao", "producao"]),
  cnpj: v.pipe(
    v.unknown(),
    v.transform((value) => documentChars(loose(value))),
    v.regex(/^([0-9A-Z]{12}\d{2}|\d{11})$/),
  ),
  ie: v.pipe(
    v.unknown(),
    v.transform((value) =>
      loose(value)
        .replace(/[.\-/\s]/g, "")
        .toUpperCase(),
    ),
    v.regex(/^(\d{2,14}|ISENTO)$/),
  ),
  razao: filled,
  serie: whole(0, 999),
  endereco: v.looseObject({
    xLgr: filled,
    nro: filled,
    xBairro: filled,
    xMun: filled,
    cMun: v.pipe(v.unknown(), v.transform(loose), v.regex(/^\d{7}$/)),
    cep: v.pipe(
      v.unknown(),
      v.transform((value) => loose(value).replace(/[.\-\s]/g, "")),
      v.regex(/^\d{8}$/),
    ),
  }),
  privateKeyPkcs8: filled,
  certificateDer: v.pipe(v.unknown(), v.transform(loose), v.regex(/^[A-Za-z0-9+/=\s]+$/)),
  cscId: v.pipe(
    v.unknown(),
    v.transform((value) => (typeof value === "number" ? String(value) : loose(value))),
    v.regex(/^\d{1,6}$/),
  ),
  cscToken: filled,
});
