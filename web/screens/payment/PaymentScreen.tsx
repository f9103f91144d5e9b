// The payment dialog: what is due and paid, the methods by digit, the amount step
// and each method's own steps; every finished payment goes through `onAdd`, and
// "Finalizar venda" through `onFinish`, each run once while it is in flight.
import { useEffect, useLayoutEffect, useRef, useState, type ChangeEvent, type FormEvent, type KeyboardEvent, type ReactNode } from "react";
import type { LocalDb } from "../../data/localDb";
import { recordPixComprovante } from "../../data/outbox";
import { tefIdentificacao } from "../../devices/tefIdentificacao";
import { tefConfirm, tefSale, TefError, type TefSettings } from "../../devices/tef";
import { openTefTransport, type TefFolders, type TefTransport } from "../../devices/tefTransport";
import type { CloudContext } from "../../sync/apiFetch";
import * as chargesApi from "../../sync/chargesApi";
import type { ComprovanteLink, ComprovanteLinkState, PixCharge, PosCancelAnswer, PosCharge, PosChargeRequest, PosMethod } from "../../sync/cloudRecords";
import { activeCrediarioModes, crediarioPeriodicity, crediarioPlan, type CrediarioMode, type CrediarioSettings } from "../../domain/crediario";
import { customerCredit } from "../../domain/customers";
import { customerById } from "../../data/customerStore";
import { defaultInstallmentSettings, installmentTable, type InstallmentOption, type InstallmentSettings } from "../../domain/instalments";
import { formatBRL, formatCents, parseMoney } from "../../domain/money";
import { authorizeByPin } from "../../domain/operatorLogin";
import type { Operator } from "../../domain/operators";
import {
  amountMissing,
  amountPaid,
  cardBrands,
  changeDue,
  paymentLabel,
  paymentMethodForKey,
  paymentMethodOrder,
  paymentMethods,
  pixTxid,
  type OutraForma,
  type Payment,
  type PaymentMethod,
} from "../../domain/payments";
import { hasPermission, operatorCan } from "../../domain/permissions";
import { checkVoucher } from "../../domain/returns/vouchers";
import { saleServiceFeeCents, saleTotalCents, type Sale } from "../../domain/sale";
import { buildPixBrCode } from "../../payments/pixBrCode";
import { CashTender } from "../components/CashTender";
import { DialogMessage } from "../components/DialogMessage";
import { ListMenu, type ListMenuItem } from "../components/ListMenu";
import { PinField, usePinEntry } from "../components/PinField";
import { QrSvg } from "../components/QrSvg";
import { publishDisplay } from "../display/displayChannel";
import { useDialogAction, type DialogAnswer } from "../dialogAction";
import { ValeCodeInput } from "../ValeCodeInput";
import { brCodeProblem, gatewayPixPayment, terminalOutcomeText, terminalPayment, tefPayment, type ShownCharge } from "./chargeRoutes";
import { claimCharge, keepWatching, recordOrphan, stopWatching } from "./chargeWatch";
import { holdTefConfirmation, pendingTefOf, settleTefConfirmations } from "../../payments/tefConfirmations";

export interface PixKeySetting {
  id: string;
  key: string;
  merchantName: string;
  merchantCity: string;
}

export interface PixReceiptPolicy {
  modo: "sempre" | "acima" | "nunca";
  acimaCents: number;
}

/** What the payment screen reads of the session state. */
export interface PaymentSession {
  operator: Operator | null;
  pixKey?: PixKeySetting | null;
  formas?: readonly OutraForma[];
  installments?: InstallmentSettings;
  crediario?: CrediarioSettings | null;
  pixPolicy?: "autorizado" | "todos";
  pixReceipt?: PixReceiptPolicy;
  /** The store's PIX gateway in the cloud, when it has one. */
  pixGateway?: Record<string, unknown> | null;
  /** The card terminal connected to the cloud: `pix` when it takes PIX, its `deviceName`. */
  pos?: { pix?: boolean; deviceName?: string } | null;
  tef?: TefSettings;
}

/** The peers the charge routes talk to; the cloud's and the host's by default. */
export interface PaymentPeers {
  createPixCharge(charge: { saleId: string; amountCents: number }): Promise<PixCharge>;
  getPixCharge(id: string): Promise<PixCharge>;
  cancelPixCharge(id: string): Promise<void>;
  createPosCharge(request: PosChargeRequest): Promise<PosCharge>;
  getPosCharge(id: string): Promise<PosCharge>;
  cancelPosCharge(id: string): Promise<PosCancelAnswer>;
  createComprovanteLink(link: { saleId: string; paymentId: string }): Promise<ComprovanteLink>;
  getComprovanteLink(id: string): Promise<ComprovanteLinkState>;
  openTef(folders: TefFolders): TefTransport;
  tefIdentificacao(): number;
  /** Pause between polls (1,500 ms for the cloud). */
  pollMs?: number;
}

function cloudPeers(cloud: CloudContext | null | undefined): PaymentPeers {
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

export interface PaymentScreenProps {
  db: LocalDb;
  session: PaymentSession;
  sale: Sale;
  /** Appends the payment to the current sale: null, or the refusal's text. */
  onAdd: (payment: Payment) => Promise<string | null>;
  onRemove: (paymentId: string) => void;
  /** Finishes the sale: null, or the operator's text. */
  onFinish: () => DialogAnswer | Promise<DialogAnswer>;
  newId: () => string;
  now: () => number;
  /** Closes the dialog: the gateway view cancels its charge first. */
  onClose?: () => void;
  /** The cloud for the PIX gateway, the card terminal and the phone link. */
  cloud?: CloudContext | null;
  /** Replaces the default peers (tests). */
  peers?: Partial<PaymentPeers>;
}

export const PAYMENT_TITLE = "Pagamento";
const PAID = "Já está pago: Enter finaliza";
const NO_PIX = "Cadastre a chave PIX da loja no painel e sincronize";
const PIX_PERMISSION = "pix.confirmarSemComprovante";

export type PixRequirement = "obrigatorio" | "opcional" | "nao_pedir";

/** Whether the store asks for the customer's PIX receipt for this amount. */
export function pixReceiptRequirement(policy: PixReceiptPolicy | undefined, amountCents: number): PixRequirement {
  if (policy?.modo === "sempre") return "obrigatorio";
  if (policy?.modo === "acima") return amountCents > policy.acimaCents ? "obrigatorio" : "opcional";
  return "nao_pedir";
}

interface State {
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
  /** The PIX gateway's charge. */
  pixCharge: PixCharge | null;
  /** Escape on a waiting gateway charge asks before cancelling it. */
  pixAsk: boolean;
  /** The card terminal's charge, or the local record of a TEF exchange. */
  posCharge: ShownCharge | null;
  cancelling: boolean;
  tefMessage: string | null;
  link: ComprovanteLink | null;
}

const cleared: State = {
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
  pixCharge: null,
  pixAsk: false,
  posCharge: null,
  cancelling: false,
  tefMessage: null,
  link: null,
};

/** What the routes through a peer can do in this dialog. */
export interface RouteCaps {
  terminal: boolean;
  terminalPix: boolean;
  gateway: boolean;
  tef: boolean;
}

const noRoutes: RouteCaps = { terminal: false, terminalPix: false, gateway: false, tef: false };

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

/** The step shown, derived from the state. */
export function paymentView(state: State, caps: RouteCaps = noRoutes): PaymentView {
  if (state.method === null) return "formas";
  if (state.method === "vale" && state.vale === null) return "valecodigo";
  if (state.method === "vale" && state.amount === null) return "valor";
  if ((state.method === "fiado" || state.method === "crediario") && state.pinStep) return "crediariopin";
  if (state.method === "crediario" && state.crediarioAmount !== null) return "crediario";
  if (state.amount === null) return "valor";
  if (state.method === "pix") {
    if (caps.terminalPix) return "pos";
    if (caps.gateway) return "pixgw";
    const steps = { qr: "pixqr", comp: "pixcomp", pin: "pixpin", camera: "pixcamera", celular: "pixcelular" } as const;
    return steps[state.pixStep];
  }
  if (state.method === "credito" && state.row === null) return "parcelas";
  if (caps.terminal || caps.tef) return "pos";
  return "bandeira";
}

function paymentLine(payment: Payment, sale: Sale): string {
  let text = paymentLabel(payment);
  if (payment.card) {
    text += ` (${payment.card.brand}`;
    if ((payment.card.installments ?? 1) > 1) text += ` ${payment.card.installments}x`;
    if (payment.card.nsu) text += ` · NSU ${payment.card.nsu}`;
    text += ")";
  } else if (payment.pix) {
    if (payment.pix.pos) text += " (confirmado na maquininha)";
    else if (payment.pix.status === "confirmado") text += " (confirmado)";
    else text += " (pendente de conferência)";
  } else if ((payment.method === "fiado" || payment.method === "crediario") && sale.customer?.id && sale.customer.name) {
    text += ` (${sale.customer.name}`;
    if (payment.method === "crediario" && payment.crediario) text += `, ${payment.crediario.installments}x`;
    text += ")";
  }
  return `${text} · ${formatBRL(payment.amountCents)}`;
}

function Summary({ sale }: { sale: Sale }) {
  const missing = amountMissing(sale);
  const fee = saleServiceFeeCents(sale);
  return (
    <dl className="payment-summary">
      <dt>Total</dt>
      <dd>{formatBRL(saleTotalCents(sale))}</dd>
      {fee > 0 && (
        <>
          <dt>Serviço</dt>
          <dd>{formatBRL(fee)}</dd>
        </>
      )}
      <dt>Pago</dt>
      <dd>{formatBRL(amountPaid(sale))}</dd>
      {missing > 0 ? (
        <>
          <dt>Falta</dt>
          <dd>{formatBRL(missing)}</dd>
        </>
      ) : (
        <>
          <dt>Troco</dt>
          <dd>{formatBRL(changeDue(sale))}</dd>
        </>
      )}
    </dl>
  );
}

function rowText(row: InstallmentOption): string {
  if (row.n === 1) return `À vista: ${formatBRL(row.totalCents)}`;
  return `${row.n}x de ${formatBRL(row.parcelCents)}` + (row.semJuros ? " sem juros" : ` (total ${formatBRL(row.totalCents)})`);
}

const pct = (n: number) => String(n).replace(".", ",");
const dayMonth = (due: string) => `${due.slice(8, 10)}/${due.slice(5, 7)}`;

function amountLabel(state: State): string {
  const parts: string[] = [state.method === "outra" ? (state.forma?.nome ?? paymentMethods.outra) : paymentMethods[state.method!]];
  if (state.method === "vale" && state.vale) parts.push(`${state.vale.code} (saldo ${formatBRL(state.vale.saldoCents)})`);
  parts.push(": valor");
  const tail: Partial<Record<PaymentMethod, string>> = {
    dinheiro: "recebido",
    fiado: "na conta do cliente",
    crediario: "parcelado",
    pix: "na maquininha",
    debito: "na maquininha",
    credito: "na maquininha",
  };
  if (tail[state.method!]) parts.push(tail[state.method!]!);
  parts.push("(R$)");
  return parts.join(" ").replace(" : valor", ": valor");
}

interface Failed {
  terminal: boolean;
  gateway: boolean;
  tef: boolean;
}

const RECEIPT_TYPES = ["image/png", "image/jpeg", "image/webp", "application/pdf"];
const RECEIPT_MAX_BYTES = 5_000_000;

/** The file's bytes in Base64 (standard alphabet, padded), read by the platform. */
function base64(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result).slice(String(reader.result).indexOf(",") + 1));
    reader.onerror = () => reject(reader.error ?? new Error("arquivo ilegível"));
    reader.readAsDataURL(file);
  });
}

export function PaymentScreen(props: PaymentScreenProps) {
  const { db, session, sale, onAdd, onRemove, onFinish, newId, now } = props;
  const [state, setState] = useState<State>(cleared);
  const [message, setMessage] = useState<string | null>(null);
  const [pixPaymentId, setPixPaymentId] = useState(newId);
  const [requestKey, setRequestKey] = useState(newId);
  const [failed, setFailed] = useState<Failed>({ terminal: false, gateway: false, tef: false });
  const action = useDialogAction(setMessage);
  const pin = usePinEntry(setMessage);
  const amountForm = useRef<HTMLFormElement>(null);
  const filePicker = useRef<HTMLInputElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const peers: PaymentPeers = { ...cloudPeers(props.cloud), ...props.peers };
  const pollMs = peers.pollMs ?? 1500;
  const caps: RouteCaps = {
    terminal: !!session.pos && !failed.terminal,
    terminalPix: !!session.pos && !failed.terminal && session.pos.pix === true,
    gateway: !!session.pixGateway && !failed.gateway,
    tef: session.tef?.enabled === true && !failed.tef,
  };
  const view = paymentView(state, caps);
  const missing = amountMissing(sale);
  const formas = (session.formas ?? []).slice(0, 6);
  const pixPossible = !!session.pixKey || !!session.pixGateway || session.pos?.pix === true;
  const operatorId = session.operator?.id ?? "";
  // The exchange each route has in flight: an answer whose token is no longer here is stale.
  const live = useRef<{ gw: object | null; pos: object | null; tef: object | null; link: object | null }>({ gw: null, pos: null, tef: null, link: null });
  const latest = useRef({ state, sale, session, peers, onAdd, operatorId });
  latest.current = { state, sale, session, peers, onAdd, operatorId };

  const brCode =
    view === "pixqr" && session.pixKey && state.amount !== null
      ? buildPixBrCode({
          key: session.pixKey.key,
          merchantName: session.pixKey.merchantName,
          merchantCity: session.pixKey.merchantCity,
          amountCents: state.amount,
          txid: pixTxid(sale),
        })
      : null;

  // The customer display shows the manual PIX QR while it is on screen, and nothing once it is gone.
  useEffect(() => {
    publishDisplay({ pix: brCode && state.amount !== null ? { brCode, valorCents: state.amount } : null });
  }, [brCode, state.amount]);
  useEffect(() => () => publishDisplay({ pix: null }), []);

  // The focus follows the step: the highlighted option of a list, else the first field or button.
  // It moves in the commit that shows the step, so a key typed right after lands on it, never on the page's body.
  useLayoutEffect(() => {
    const root = box.current;
    if (!root || root.contains(document.activeElement) && document.activeElement !== root) {
      if (view !== "valor") return;
    }
    const target =
      root?.querySelector<HTMLElement>('[role="option"][tabindex="0"]') ??
      root?.querySelector<HTMLElement>("input:not([readonly]):not([type=file]), button") ??
      root ??
      null;
    target?.focus();
    if (target instanceof HTMLInputElement && view === "valor") target.select();
  }, [view]);

  // The question before cancelling a gateway charge takes the keys while it is shown.
  useLayoutEffect(() => {
    const root = box.current;
    if (!root) return;
    if (state.pixAsk) root.querySelector<HTMLElement>('[role="option"][tabindex="0"]')?.focus();
    else if (view === "pixgw") root.focus();
  }, [state.pixAsk, view]);

  function show(text: string | null, next: Partial<State> = {}) {
    setMessage(text);
    setState((s) => ({ ...s, ...next }));
  }

  /** One add for every route: the payment goes to the sale and the screen starts over on the method list. */
  async function add(payment: Payment): Promise<void> {
    await addAnswer(payment);
  }

  async function addAnswer(payment: Payment): Promise<string | null> {
    const refusal = await onAdd(payment);
    startOver(refusal);
    return refusal;
  }

  function startOver(text: string | null) {
    live.current = { gw: null, pos: null, tef: null, link: null };
    setState(cleared);
    setPixPaymentId(newId());
    setRequestKey(newId());
    setMessage(text);
  }

  /** Adds the payment of a paid charge once; a paid charge its sale refuses is kept for a refund. */
  async function addCharged(chargeId: string, payment: Payment, provider: string) {
    if (!claimCharge(chargeId)) return;
    stopWatching(chargeId);
    const refusal = await addAnswer(payment);
    if (refusal !== null) {
      await recordOrphan(db, { chargeId, saleId: sale.id, amountCents: payment.amountCents, method: payment.method, provider, why: refusal, operatorId: operatorId ?? "", at: now() });
    }
  }

  // A charge still waiting when the dialog goes (a scan closes it) is followed until it ends;
  // answers still in flight become stale, and a TEF approval arriving after this is undone.
  useEffect(
    () => () => {
      const { state: last, sale: lastSale, peers: lastPeers, onAdd: lastAdd, operatorId: lastOperator } = latest.current;
      live.current = { gw: null, pos: null, tef: null, link: null };
      const charge = last.pixCharge;
      if (charge && charge.status === "aguardando") {
        keepWatching<PixCharge>({
          key: charge.id,
          saleId: lastSale.id,
          db,
          poll: () => lastPeers.getPixCharge(charge.id),
          outcome: (next) => (next.status === "paga" ? gatewayPixPayment(next, lastOperator) : next.status === "aguardando" ? "waiting" : "ended"),
          amountCents: charge.amountCents,
          method: "pix",
          provider: charge.provider,
          operatorId: lastOperator ?? "",
          onAdd: lastAdd,
          everyMs: lastPeers.pollMs,
        });
      }
      const pos = last.posCharge;
      if (pos && pos.provider !== "tef" && pos.status === "aguardando") {
        const row = last.row;
        keepWatching<PosCharge>({
          key: pos.id,
          saleId: lastSale.id,
          db,
          poll: () => lastPeers.getPosCharge(pos.id),
          outcome: (next) => (next.status === "aprovada" ? terminalPayment(next, lastOperator, row) : next.status === "aguardando" ? "waiting" : "ended"),
          amountCents: pos.amountCents,
          method: pos.method,
          provider: pos.provider,
          operatorId: lastOperator ?? "",
          onAdd: lastAdd,
          everyMs: lastPeers.pollMs,
        });
      }
    },
    [db],
  );

  // ------------------------------------------------------------ PIX gateway

  useEffect(() => {
    if (view !== "pixgw" || state.amount === null || state.pixCharge || live.current.gw) return;
    const token = {};
    live.current.gw = token;
    const amountCents = state.amount;
    peers.createPixCharge({ saleId: sale.id, amountCents }).then(
      (charge) => {
        if (live.current.gw !== token) {
          void latest.current.peers.cancelPixCharge(charge.id).catch(() => undefined);
          return;
        }
        setState((s) => ({ ...s, pixCharge: charge }));
        const problem = brCodeProblem(charge.brCode);
        if (problem) setMessage(problem);
      },
      () => {
        if (live.current.gw !== token) return;
        live.current.gw = null;
        setFailed((f) => ({ ...f, gateway: true }));
        if (latest.current.session.pixKey) setMessage("PIX integrado indisponível: usando o PIX manual");
        else startOver("PIX integrado indisponível e sem chave PIX manual");
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [view, state.amount, state.pixCharge]);

  useEffect(() => {
    const charge = state.pixCharge;
    const token = live.current.gw;
    if (view !== "pixgw" || !charge || charge.status !== "aguardando" || !token) return;
    const timer = setTimeout(() => {
      peers.getPixCharge(charge.id).then(
        (next) => {
          if (live.current.gw !== token || next.id !== charge.id) return;
          if (next.status === "paga") return void addCharged(next.id, gatewayPixPayment(next, operatorId), next.provider);
          setState((s) => (s.pixCharge?.id === charge.id ? { ...s, pixCharge: next } : s));
        },
        () => setState((s) => (s.pixCharge?.id === charge.id ? { ...s, pixCharge: { ...charge } } : s)),
      );
    }, pollMs);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [view, state.pixCharge]);

  /** Escape in the gateway view: a waiting charge asks first; cancelling checks it was not paid meanwhile. */
  function gatewayEscape() {
    const charge = state.pixCharge;
    if (charge && charge.status === "aguardando" && !state.pixAsk) return show(null, { pixAsk: true });
    if (!charge || charge.status !== "aguardando") return closeDialog();
    void cancelGateway(charge);
  }

  async function cancelGateway(charge: PixCharge) {
    const token = live.current.gw;
    await peers.cancelPixCharge(charge.id).catch(() => undefined);
    const after = await peers.getPixCharge(charge.id).catch(() => null);
    if (live.current.gw !== token) return;
    if (after?.status === "paga") return void addCharged(after.id, gatewayPixPayment(after, operatorId), after.provider);
    if (after) setState((s) => ({ ...s, pixCharge: after }));
    latest.current.state = { ...latest.current.state, pixCharge: after ?? charge };
    closeDialog();
  }

  function closeDialog() {
    props.onClose?.();
  }

  // ------------------------------------------------------------ card terminal and TEF

  const tefRoute = view === "pos" && state.method !== "pix" && caps.tef;

  function failureReset(text: string) {
    startOver(text);
  }

  function terminalOutcome(charge: PosCharge) {
    if (charge.status === "aprovada") return void addCharged(charge.id, terminalPayment(charge, operatorId, state.row), charge.provider);
    const text = terminalOutcomeText(charge);
    if (text === null) return setState((s) => (s.posCharge?.id === charge.id ? { ...s, posCharge: charge, cancelling: false } : s));
    failureReset(text);
  }

  useEffect(() => {
    if (view !== "pos" || tefRoute || state.amount === null || state.posCharge || live.current.pos) return;
    const token = {};
    live.current.pos = token;
    const method = state.method as PosMethod;
    const request = { requestKey, saleId: sale.id, method, amountCents: state.amount, installments: method === "credito" ? (state.row?.n ?? 1) : 1 };
    peers.createPosCharge(request).then(
      (charge) => {
        if (live.current.pos !== token) {
          void latest.current.peers.cancelPosCharge(charge.id).catch(() => undefined);
          return;
        }
        setState((s) => ({ ...s, posCharge: charge }));
        if (charge.status !== "aguardando") terminalOutcome(charge);
      },
      () => {
        if (live.current.pos !== token) return;
        live.current.pos = null;
        setFailed((f) => ({ ...f, terminal: true }));
        const current = latest.current.session;
        if (method !== "pix") return setMessage("Maquininha integrada indisponível: passe na maquininha e escolha a bandeira");
        const gateway = !!current.pixGateway && !failed.gateway;
        if (gateway || current.pixKey) return setMessage("Maquininha integrada indisponível: usando o PIX " + (gateway ? "integrado" : "manual"));
        startOver("Maquininha integrada indisponível e sem chave PIX manual");
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [view, tefRoute, state.amount, state.posCharge]);

  useEffect(() => {
    const charge = state.posCharge;
    const token = live.current.pos;
    if (view !== "pos" || !charge || charge.provider === "tef" || charge.status !== "aguardando" || !token) return;
    const timer = setTimeout(() => {
      peers.getPosCharge(charge.id).then(
        (next) => {
          if (live.current.pos !== token || next.id !== charge.id) return;
          terminalOutcome(next);
        },
        () => setState((s) => (s.posCharge?.id === charge.id ? { ...s, posCharge: { ...charge } } : s)),
      );
    }, pollMs);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [view, state.posCharge]);

  function cancelTerminal() {
    if (state.cancelling) return;
    if (tefRoute) return setMessage("No TEF, cancele no PINPAD (tecla Anula/Cancela)");
    const charge = state.posCharge;
    if (!charge) return setMessage("Aguarde: enviando para a maquininha…");
    const token = live.current.pos;
    show(null, { cancelling: true });
    peers.cancelPosCharge(charge.id).then(
      (answer) => {
        if (live.current.pos !== token) return;
        if (answer.cancelled || answer.charge.status !== "aguardando") return terminalOutcome(answer.charge);
        show(`A maquininha já está processando ${charge.method === "pix" ? "o PIX" : "o cartão"}: aguarde o resultado`, { cancelling: false });
      },
      () => {
        if (live.current.pos !== token) return;
        show("Sem resposta do servidor: cancele na própria maquininha", { cancelling: false });
      },
    );
  }

  useEffect(() => {
    if (!tefRoute || state.amount === null || state.posCharge || live.current.tef) return;
    const settings = session.tef!;
    const token = {};
    live.current.tef = token;
    const method = state.method as "debito" | "credito";
    const amountCents = state.amount;
    const row = state.row;
    const installments = method === "credito" ? (row?.n ?? 1) : 1;
    const identificacao = peers.tefIdentificacao();
    const saleId = sale.id;
    const charge: ShownCharge = {
      id: "tef-" + identificacao,
      status: "aguardando",
      method,
      amountCents,
      chargedCents: amountCents,
      installments,
      brand: null,
      nsu: null,
      authorization: null,
      reason: null,
      provider: "tef",
    };
    setState((s) => ({ ...s, posCharge: charge, tefMessage: null }));
    void (async () => {
      const transport = peers.openTef(settings);
      const openTef = peers.openTef;
      try {
        // The manager keeps one transaction open: what other sales left is settled first.
        await settleTefConfirmations(db, { openTef, which: (pending) => pending.saleId !== saleId });
        const result = await tefSale(
          transport,
          { identificacao, documento: saleId, valorCents: amountCents, metodo: method, parcelas: installments },
          { timeoutMs: settings.timeoutMs, onMessage: (text) => live.current.tef === token && setState((s) => ({ ...s, tefMessage: text })) },
        );
        if (!result.aprovada) {
          if (live.current.tef !== token) return;
          live.current.tef = null;
          return failureReset(`Cartão recusado: ${result.mensagem || "sem motivo informado"}`);
        }
        // The approval is kept in kv before anything else: confirmed once the sale is
        // recorded, undone when it is refused, taken off, late or its sale is left.
        const payment: Payment = { id: newId(), ...tefPayment(result, method, amountCents, row) };
        const pending = pendingTefOf(saleId, payment.id!, result, settings);
        const undo = () => settleTefConfirmations(db, { openTef, which: (p) => p.identificacao === pending.identificacao });
        try {
          await holdTefConfirmation(db, pending);
        } catch (error) {
          await tefConfirm(transport, result, false).catch(() => undefined);
          throw error;
        }
        if (live.current.tef !== token || !claimCharge(charge.id)) return void (await undo());
        live.current.tef = null;
        const refusal = await addAnswer(payment);
        if (refusal !== null) await undo();
      } catch (error) {
        if (live.current.tef !== token) return;
        live.current.tef = null;
        setFailed((f) => ({ ...f, tef: true }));
        setState((s) => ({ ...s, posCharge: null, tefMessage: null }));
        setMessage(`${error instanceof TefError ? error.message : "TEF indisponível"}. Passe na maquininha e escolha a bandeira`);
      }
    })();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tefRoute, state.amount, state.posCharge]);

  /** Finishing: the TEF approvals of the sale are confirmed when it was recorded, else undone and taken off. */
  async function finish(): Promise<DialogAnswer> {
    const saleId = sale.id;
    const settleTef = () =>
      settleTefConfirmations(db, { openTef: peers.openTef, which: (pending) => pending.saleId === saleId, onUndone: (pending) => onRemove(pending.paymentId) });
    let answer: DialogAnswer;
    try {
      answer = await onFinish();
    } catch (error) {
      await settleTef();
      throw error;
    }
    await settleTef();
    return answer;
  }

  function removePayment(paymentId: string) {
    onRemove(paymentId);
    void settleTefConfirmations(db, { openTef: peers.openTef, which: (pending) => pending.paymentId === paymentId });
  }

  // ------------------------------------------------------------ PIX receipt

  async function storeReceipt(source: "anexo" | "camera", mime: string, data: string) {
    try {
      await recordPixComprovante(db, { saleId: sale.id, paymentId: pixPaymentId, source, mime, data }, now());
    } catch {
      return setMessage("Não consegui guardar o comprovante: tente de novo");
    }
    await add(manualPix({ receipt: { source } }));
  }

  function onReceiptFile(event: ChangeEvent<HTMLInputElement>) {
    const file = event.currentTarget.files?.[0];
    event.currentTarget.value = "";
    if (!file) return;
    if (!RECEIPT_TYPES.includes(file.type)) return setMessage("Envie uma imagem (PNG, JPG, WebP) ou PDF");
    if (file.size > RECEIPT_MAX_BYTES) return setMessage("Arquivo de até 5 MB");
    void action.run(async () => storeReceipt("anexo", file.type, await base64(file)));
  }

  const video = useRef<HTMLVideoElement>(null);
  useEffect(() => {
    if (view !== "pixcamera") return;
    let stream: MediaStream | null = null;
    let left = false;
    const unavailable = () => !left && show("Câmera indisponível: anexe o arquivo ou use o celular", { pixStep: "comp" });
    const media = typeof navigator !== "undefined" ? navigator.mediaDevices : undefined;
    if (!media?.getUserMedia) {
      unavailable();
      return;
    }
    media.getUserMedia({ video: true, audio: false }).then(
      (opened) => {
        if (left) return opened.getTracks().forEach((track) => track.stop());
        stream = opened;
        if (video.current) {
          video.current.srcObject = opened;
          void video.current.play().catch(() => undefined);
        }
      },
      unavailable,
    );
    return () => {
      left = true;
      stream?.getTracks().forEach((track) => track.stop());
    };
  }, [view]);

  function takePhoto() {
    const element = video.current;
    if (!element || !element.videoWidth) return setMessage("A câmera ainda está ligando");
    const scale = Math.min(1, 1600 / element.videoWidth);
    const canvas = document.createElement("canvas");
    canvas.width = Math.round(element.videoWidth * scale);
    canvas.height = Math.round(element.videoHeight * scale);
    canvas.getContext("2d")?.drawImage(element, 0, 0, canvas.width, canvas.height);
    const data = canvas.toDataURL("image/jpeg", 0.8).split(",")[1] ?? "";
    void action.run(() => storeReceipt("camera", "image/jpeg", data));
  }

  useEffect(() => {
    if (view !== "pixcelular" || state.link || live.current.link) return;
    const token = {};
    live.current.link = token;
    peers.createComprovanteLink({ saleId: sale.id, paymentId: pixPaymentId }).then(
      (link) => {
        if (live.current.link === token) setState((s) => ({ ...s, link }));
      },
      () => {
        if (live.current.link !== token) return;
        live.current.link = null;
        show("Sem internet: anexe o arquivo ou use a câmera do caixa", { pixStep: "comp" });
      },
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [view, state.link]);

  useEffect(() => {
    const link = state.link;
    const token = live.current.link;
    if (view !== "pixcelular" || !link || !token) return;
    const timer = setTimeout(() => {
      peers.getComprovanteLink(link.id).then(
        (answer) => {
          if (live.current.link !== token) return;
          if (answer.received) return void action.run(() => add(manualPix({ receipt: { source: "celular" } })));
          if (answer.expiresAt < now()) {
            live.current.link = null;
            return show("O link do celular venceu: escolha de novo", { pixStep: "comp", link: null });
          }
          setState((s) => (s.link?.id === link.id ? { ...s, link: { ...link } } : s));
        },
        () => setState((s) => (s.link?.id === link.id ? { ...s, link: { ...link } } : s)),
      );
    }, pollMs);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [view, state.link]);

  function onScreenKey(event: KeyboardEvent<HTMLDivElement>) {
    if (event.key !== "Escape") return;
    if (view === "pos") {
      event.preventDefault();
      event.stopPropagation();
      cancelTerminal();
    } else if (view === "pixgw") {
      event.preventDefault();
      event.stopPropagation();
      if (state.pixAsk) return show(null, { pixAsk: false });
      gatewayEscape();
    }
  }

  async function pickFiado() {
    if (!hasPermission(session, "fiado.receber")) return show("Seu papel não vende fiado");
    const customerId = sale.customer?.id;
    if (!customerId) return show("Identifique o cliente (F5) para vender fiado");
    const credit = await customerCredit(db, customerId);
    if (!credit) return show("Cliente não encontrado neste caixa: sincronize e tente de novo");
    const exigir = session.crediario?.semLimite === "exigir";
    if (credit.available <= 0) {
      if (exigir) {
        return show(
          credit.limit > 0
            ? `Sem crédito no fiado: limite ${formatBRL(credit.limit)}, devendo ${formatBRL(credit.balance + credit.pending)}`
            : "Este cliente não tem limite de crédito (painel → Clientes)",
        );
      }
      return show(null, { method: "fiado", available: credit.available, pinStep: true });
    }
    show(null, { method: "fiado", available: credit.available });
  }

  async function pickCrediario() {
    if (!hasPermission(session, "crediario.operar")) return show("Seu papel não vende no crediário");
    const customerId = sale.customer?.id;
    if (!customerId) return show("Identifique o cliente (F5) para vender no crediário");
    const customer = await customerById(db, customerId);
    if (!customer?.document || !customer.phone) return show("Crediário exige CPF e telefone no cadastro do cliente (painel → Clientes)");
    const credit = await customerCredit(db, customerId);
    const noCredit = !credit || credit.available <= 0;
    if (noCredit && session.crediario?.semLimite === "exigir") {
      return show(
        credit && credit.limit > 0
          ? `Sem crédito: limite ${formatBRL(credit.limit)}, em aberto ${formatBRL(credit.balance + credit.pending)}`
          : "Este cliente não tem limite de crédito (painel → Clientes)",
      );
    }
    show(null, { method: "crediario", available: credit?.available ?? 0, pinStep: noCredit });
  }

  function pickMethod(method: PaymentMethod) {
    setMessage(null);
    if ((method === "crediario" || method === "fiado") && missing === 0) return show(PAID);
    if (method === "fiado") return void action.run(pickFiado);
    if (method === "crediario") return void action.run(pickCrediario);
    if (method === "pix" && !pixPossible) return show(NO_PIX);
    if (missing === 0) return show(PAID);
    if (method === "pix" && !caps.terminalPix && !caps.gateway && !session.pixKey) return show("PIX integrado indisponível e sem chave PIX manual");
    show(null, { method });
  }

  function pickForma(forma: OutraForma) {
    if (missing === 0) return show(PAID);
    show(null, { method: "outra", forma });
  }

  function onFormas(id: string) {
    if (id === "finalizar") return void action.runAndShow(finish);
    if (id.startsWith("tirar:")) return removePayment(id.slice(6));
    if (id.startsWith("forma:")) {
      const forma = formas.find((f) => f.id === id.slice(6));
      if (forma) pickForma(forma);
      return;
    }
    pickMethod(id as PaymentMethod);
  }

  function onFormasKey(event: KeyboardEvent<HTMLDivElement>) {
    if (!/^[1-9]$/.test(event.key)) return;
    const digit = Number(event.key);
    if (digit <= 7) {
      const method = paymentMethodForKey(event.key, paymentMethodOrder);
      if (!method) return;
      event.preventDefault();
      pickMethod(method);
      return;
    }
    const forma = formas[digit - 8];
    if (forma) {
      event.preventDefault();
      pickForma(forma);
    }
  }

  function startValue(): number {
    if (state.method === "vale" && state.vale) return Math.min(missing, state.vale.saldoCents);
    if ((state.method === "fiado" || state.method === "crediario") && !state.authorizedBy && state.available !== null) {
      return Math.max(0, Math.min(missing, state.available));
    }
    return missing;
  }

  function onAmount(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    const field = event.currentTarget.elements.namedItem("valor") as HTMLInputElement;
    const amount = parseMoney(field.value);
    if (amount === null || amount <= 0) return setMessage("Valor inválido");
    const over = amount > missing;
    switch (state.method) {
      case "dinheiro":
        return void action.run(() => add({ method: "dinheiro", amountCents: amount }));
      case "vale":
        if (over) return setMessage(`No vale, no máximo ${formatBRL(missing)}`);
        if (state.vale && amount > state.vale.saldoCents) return setMessage(`Saldo do vale: ${formatBRL(state.vale.saldoCents)}`);
        return void action.run(() => add({ method: "vale", amountCents: amount, vale: { code: state.vale!.code } }));
      case "outra": {
        const forma = state.forma!;
        if (over) return setMessage(`${forma.nome}: no máximo ${formatBRL(missing)}`);
        return void action.run(() => add({ method: "outra", amountCents: amount, forma: { id: forma.id, nome: forma.nome, tPag: forma.tPag } }));
      }
      case "fiado": {
        if (over) return setMessage(`No fiado, no máximo ${formatBRL(missing)}`);
        const available = state.available ?? 0;
        if (amount > available && !state.authorizedBy) {
          if (session.crediario?.semLimite === "exigir") return setMessage(`Crédito disponível no fiado: ${formatBRL(available)}`);
          return show(null, { waiting: amount, pinStep: true });
        }
        const fiado = state.authorizedBy ? { fiado: { authorizedBy: state.authorizedBy } } : {};
        return void action.run(() => add({ method: "fiado", amountCents: amount, ...fiado }));
      }
      case "crediario": {
        if (over) return setMessage(`No crediário, no máximo ${formatBRL(missing)}`);
        const available = state.available ?? 0;
        if (amount > available && !state.authorizedBy) {
          if (session.crediario?.semLimite === "exigir") return setMessage(`Crédito disponível: ${formatBRL(available)}`);
          return show(null, { waiting: amount, pinStep: true });
        }
        return show(null, { crediarioAmount: amount });
      }
      default:
        if (over) return setMessage(`${state.method === "pix" ? "No PIX" : "No cartão"}, no máximo ${formatBRL(missing)}`);
        show(null, { amount });
    }
  }

  function onCreditPin(event: FormEvent<HTMLFormElement>) {
    pin.submitPin(event, async (typed) => {
      const found = await authorizeByPin(db, typed, "clientes.credito");
      if (!found) return setMessage("PIN inválido ou sem permissão para mexer no crédito do cliente");
      setMessage(null);
      const waiting = state.waiting;
      if (waiting !== null && state.method === "fiado") {
        await add({ method: "fiado", amountCents: waiting, fiado: { authorizedBy: found.id } });
        return;
      }
      setState((s) => ({
        ...s,
        authorizedBy: found.id,
        pinStep: false,
        waiting: null,
        crediarioAmount: s.method === "crediario" && s.waiting !== null ? s.waiting : s.crediarioAmount,
      }));
    });
  }

  async function onVoucher(text: string) {
    const check = await checkVoucher(db, text, now());
    if ("erro" in check) return setMessage(check.erro || "Vale inválido");
    show(null, { vale: { code: check.code, saldoCents: check.saldoCents } });
  }

  function onBrand(id: string) {
    const brand = cardBrands[Number(id)];
    const amount = state.amount!;
    const row = state.row;
    const card: NonNullable<Payment["card"]> =
      row && row.n > 1
        ? { brand, installments: row.n, parcelCents: row.parcelCents, ...(row.interestCents > 0 ? { interestCents: row.interestCents } : {}) }
        : { brand };
    void action.run(() => add({ method: state.method!, amountCents: amount, card }));
  }

  function onDigitPick(event: KeyboardEvent<HTMLDivElement>, count: number, pick: (index: number) => void) {
    if (!/^[1-9]$/.test(event.key)) return;
    const index = Number(event.key) - 1;
    if (index >= count) return;
    event.preventDefault();
    pick(index);
  }

  function pixNeedsPin(requirement: PixRequirement): boolean {
    if (requirement === "obrigatorio") return true;
    return session.pixPolicy === "autorizado" && !(session.operator && operatorCan(session.operator, PIX_PERMISSION));
  }

  function manualPix(extra: Partial<NonNullable<Payment["pix"]>>): Payment {
    const key = session.pixKey!;
    return {
      id: pixPaymentId,
      method: "pix",
      amountCents: state.amount!,
      pix: {
        keyId: key.id,
        key: key.key,
        txid: pixTxid(sale),
        brCode: buildPixBrCode({ key: key.key, merchantName: key.merchantName, merchantCity: key.merchantCity, amountCents: state.amount!, txid: pixTxid(sale) }),
        status: "pendente_conferencia",
        confirmedBy: session.operator?.id ?? "",
        ...extra,
      },
    };
  }

  function onPixPaid() {
    const requirement = pixReceiptRequirement(session.pixReceipt, state.amount!);
    if (requirement !== "nao_pedir") return show(null, { pixStep: "comp" });
    if (pixNeedsPin(requirement)) return show(null, { pixStep: "pin" });
    void action.run(() => add(manualPix({})));
  }

  function onPixPin(event: FormEvent<HTMLFormElement>) {
    pin.submitPin(event, async (typed) => {
      const found = await authorizeByPin(db, typed, PIX_PERMISSION);
      if (!found) return setMessage("PIN inválido ou sem permissão para confirmar PIX sem comprovante");
      await add(manualPix({ authorizedBy: found.id }));
    });
  }

  let body: ReactNode;
  const summary = <Summary sale={sale} />;
  if (view === "formas") {
    const items: ListMenuItem[] = [
      ...paymentMethodOrder.map((method, index) => ({
        id: method,
        label: paymentMethods[method],
        hint: String(index + 1),
        disabled: missing === 0 || (method === "pix" && !pixPossible),
      })),
      ...formas.map((forma, index) => ({
        id: "forma:" + forma.id,
        label: forma.nome,
        hint: index < 2 ? String(8 + index) : undefined,
        disabled: missing === 0,
      })),
      ...(missing === 0 ? [{ id: "finalizar", label: "Finalizar venda", hint: "Enter" }] : []),
      ...(sale.payments ?? []).map((p) => ({ id: "tirar:" + (p.id ?? ""), label: `Tirar ${paymentLabel(p)} ${formatBRL(p.amountCents)}` })),
    ];
    body = (
      <div role="group" aria-label="Formas de pagamento" onKeyDown={onFormasKey}>
        {summary}
        {(sale.payments ?? []).length > 0 && (
          <ol className="payment-list">
            {sale.payments!.map((p) => (
              <li key={p.id}>{paymentLine(p, sale)}</li>
            ))}
          </ol>
        )}
        <ListMenu label="Forma de pagamento" items={items} onSelect={onFormas} />
        <DialogMessage text={message} />
        <p className="hint">Número escolhe a forma · Enter confirma · Esc volta para a venda</p>
      </div>
    );
  } else if (view === "valor") {
    body = (
      <div>
        {summary}
        <form ref={amountForm} onSubmit={onAmount}>
          <label>
            {amountLabel(state)} <input name="valor" inputMode="decimal" autoComplete="off" defaultValue={formatCents(startValue())} />
          </label>
        </form>
        {state.method === "dinheiro" && <CashTender formRef={amountForm} restanteCents={missing} />}
        {(state.method === "fiado" || state.method === "crediario") && <p>Crédito disponível: {formatBRL(Math.max(0, state.available ?? 0))}</p>}
        {state.authorizedBy && <p>{state.method === "fiado" ? "Fiado" : "Crediário"} liberado acima do crédito com autorização</p>}
        <DialogMessage text={message} />
        <p className="hint">Enter confirma · Esc volta</p>
      </div>
    );
  } else if (view === "valecodigo") {
    body = <ValeCodeInput summary={summary} alert={message} onCode={(text) => void action.run(() => onVoucher(text))} />;
  } else if (view === "crediariopin") {
    const available = state.available ?? 0;
    body = (
      <form onSubmit={onCreditPin}>
        <p>
          {available > 0 ? `O valor passa do crédito disponível (${formatBRL(available)}).` : "Cliente sem crédito disponível."} A loja libera{" "}
          {state.method === "fiado" ? "o fiado" : "o crediário"} com o PIN de quem pode mexer no crédito do cliente (o dono, ou quem ele autorizou).
        </p>
        <PinField label="PIN de quem autoriza" />
        <DialogMessage text={message} progress={pin.progress} />
      </form>
    );
  } else if (view === "crediario") {
    const settings = session.crediario;
    const amount = state.crediarioAmount!;
    const cap = state.authorizedBy ? Infinity : Math.max(0, state.available ?? 0);
    const today = new Date(now());
    const modes = settings ? activeCrediarioModes(settings) : [];
    const options = (mode: CrediarioMode) => {
      const plans = [];
      for (let n = 1; n <= mode.maxParcelas; n++) {
        const plan = crediarioPlan(amount, n, mode, settings!, today);
        if (plan.totalCents <= cap) plans.push(plan);
      }
      return plans;
    };
    const fixed = modes.find((m) => m.id === state.modeId) ?? (modes.length === 1 ? modes[0] : null);
    const customerName = sale.customer?.name ?? "";
    const addPlan = (plan: ReturnType<typeof crediarioPlan>) =>
      void action.run(() =>
        add({ method: "crediario", amountCents: amount, crediario: state.authorizedBy ? { ...plan, authorizedBy: state.authorizedBy } : plan }),
      );
    if (fixed === null) {
      const pickMode = (mode: CrediarioMode | undefined) => {
        if (mode && options(mode).length > 0) show(null, { modeId: mode.id });
      };
      body = (
        <div onKeyDown={(e) => onDigitPick(e, Math.min(9, modes.length), (i) => pickMode(modes[i]))}>
          {summary}
          <p>
            Crediário de {formatBRL(amount)} para {customerName}: como vai pagar?
          </p>
          <ListMenu
            label="Modalidade do crediário"
            items={modes.map((mode, i) => {
              const plans = options(mode);
              const last = plans.at(-1);
              if (!last) return { id: mode.id, label: `${mode.nome}: sem opção dentro do crédito`, disabled: true, hint: i < 9 ? String(i + 1) : undefined };
              const tail = mode.acrescimoPct > 0 ? ` · acréscimo ${pct(mode.acrescimoPct)}%, total ${formatBRL(last.totalCents)}` : " · sem acréscimo";
              return {
                id: mode.id,
                label: `${mode.nome} (${crediarioPeriodicity(mode)}): até ${last.installments}x de ${formatBRL(last.schedule[0].amountCents)}${tail}`,
                hint: i < 9 ? String(i + 1) : undefined,
              };
            })}
            onSelect={(id) => pickMode(modes.find((m) => m.id === id))}
          />
          <DialogMessage text={message} />
          <p className="hint">Número escolhe a modalidade · depois o número de parcelas · Esc volta</p>
        </div>
      );
    } else {
      const plans = options(fixed);
      body = (
        <div
          onKeyDown={(e) => {
            if (!/^[1-9]$/.test(e.key)) return;
            const plan = plans.find((p) => p.installments === Number(e.key));
            if (!plan) return;
            e.preventDefault();
            addPlan(plan);
          }}
        >
          {summary}
          <p>
            Crediário de {formatBRL(amount)} para {customerName}: {fixed.nome} ({crediarioPeriodicity(fixed)})
            {fixed.acrescimoPct > 0 ? `, acréscimo de ${pct(fixed.acrescimoPct)}%` : ""}
          </p>
          <ListMenu
            label="Parcelas do crediário"
            items={plans.map((plan) => {
              const first = plan.schedule[0];
              const last = plan.schedule[plan.schedule.length - 1];
              let label = `${plan.installments}x de ${formatBRL(first.amountCents)} · 1ª em ${dayMonth(first.due)}`;
              if (plan.installments > 1) label += ` · última em ${dayMonth(last.due)}`;
              if (plan.acrescimoCents > 0) label += ` (total ${formatBRL(plan.totalCents)})`;
              return { id: String(plan.installments), label, hint: plan.installments <= 9 ? String(plan.installments) : undefined };
            })}
            onSelect={(id) => {
              const plan = plans.find((p) => String(p.installments) === id);
              if (plan) addPlan(plan);
            }}
          />
          <DialogMessage text={message} />
          <p className="hint">Número escolhe · o cupom sai com o calendário para o cliente assinar · Esc volta</p>
        </div>
      );
    }
  } else if (view === "parcelas") {
    const rows = installmentTable(state.amount!, session.installments ?? defaultInstallmentSettings);
    body = (
      <div onKeyDown={(e) => onDigitPick(e, Math.min(9, rows.length), (i) => show(null, { row: rows[i] }))}>
        {summary}
        <p>Crédito de {formatBRL(state.amount!)}: em quantas vezes?</p>
        <ListMenu
          label="Parcelas"
          items={rows.map((row) => ({ id: String(row.n), label: rowText(row), hint: row.n <= 9 ? String(row.n) : undefined }))}
          onSelect={(id) => show(null, { row: rows.find((r) => String(r.n) === id) ?? null })}
        />
        <DialogMessage text={message} />
        <p className="hint">Número escolhe · setas para mais de 9x · Esc volta</p>
      </div>
    );
  } else if (view === "bandeira") {
    const row = state.row;
    let text = `${state.method === "debito" ? "Débito" : "Crédito"} de ${formatBRL(state.amount!)}`;
    if (row && row.n > 1) text += ` em ${row.n}x de ${formatBRL(row.parcelCents)}` + (row.semJuros ? " sem juros" : ` (total ${formatBRL(row.totalCents)})`);
    body = (
      <div role="group" aria-label="Bandeira do cartão" onKeyDown={(e) => onDigitPick(e, cardBrands.length, (i) => onBrand(String(i)))}>
        {summary}
        <p>{text}: bandeira</p>
        <ListMenu label="Bandeira" items={cardBrands.map((brand, i) => ({ id: String(i), label: brand, hint: String(i + 1) }))} onSelect={onBrand} />
        <DialogMessage text={message} />
      </div>
    );
  } else if (view === "pixqr") {
    const key = session.pixKey!;
    body = (
      <div aria-label="PIX">
        {summary}
        <p>
          PIX de {formatBRL(state.amount!)} para {key.merchantName} ({key.key})
        </p>
        {brCode && <QrSvg text={brCode} label={`QR Code PIX de ${formatBRL(state.amount!)}`} />}
        <label>
          Copia e cola <textarea readOnly rows={3} tabIndex={-1} value={brCode ?? ""} />
        </label>
        <button type="button" onClick={onPixPaid}>
          Cliente pagou: confirmar (Enter)
        </button>
        <DialogMessage text={message} />
        <p className="hint">Confira o comprovante no celular do cliente · Esc volta</p>
      </div>
    );
  } else if (view === "pixcomp") {
    const requirement = pixReceiptRequirement(session.pixReceipt, state.amount!);
    const needsPin = pixNeedsPin(requirement);
    const noReceipt = () => (needsPin ? show(null, { pixStep: "pin" }) : void action.run(() => add(manualPix({}))));
    const pick = (id: string) => {
      setMessage(null);
      if (id === "anexo") return filePicker.current?.click();
      if (id === "camera") return show(null, { pixStep: "camera" });
      if (id === "celular") return show(null, { pixStep: "celular", link: null });
      noReceipt();
    };
    const choices = ["anexo", "camera", "celular", "sem"];
    body = (
      <div aria-label="Comprovante do PIX" onKeyDown={(e) => onDigitPick(e, choices.length, (i) => pick(choices[i]))}>
        {summary}
        <p>
          Comprovante do PIX de {formatBRL(state.amount!)}
          {requirement === "obrigatorio" ? " (obrigatório)" : ""}
        </p>
        <ListMenu
          label="Comprovante"
          items={[
            { id: "anexo", label: "Anexar arquivo", hint: "1" },
            { id: "camera", label: "Foto pela câmera do caixa", hint: "2" },
            { id: "celular", label: "Foto pelo celular (QR)", hint: "3" },
            { id: "sem", label: needsPin ? "Sem comprovante (pede autorização)" : "Sem comprovante", hint: "4" },
          ]}
          onSelect={pick}
        />
        <input
          ref={filePicker}
          type="file"
          hidden
          tabIndex={-1}
          accept="image/png,image/jpeg,image/webp,application/pdf"
          aria-label="Arquivo do comprovante"
          onChange={onReceiptFile}
        />
        <DialogMessage text={message} />
        <p className="hint">Número escolhe · Esc volta para a venda</p>
      </div>
    );
  } else if (view === "pixgw") {
    const charge = state.pixCharge;
    const amount = formatBRL(state.amount!);
    const problem = charge ? brCodeProblem(charge.brCode) : null;
    body = (
      <div aria-label="PIX integrado">
        {summary}
        <p>PIX de {amount} · confirmação automática</p>
        {charge ? (
          <>
            {!problem && <QrSvg text={charge.brCode} label={`QR Code PIX de ${amount}`} />}
            <label>
              Copia e cola <textarea readOnly rows={3} tabIndex={-1} value={charge.brCode ?? ""} />
            </label>
            <p>{charge.status === "expirada" ? "Cobrança expirada: Esc volta e gera outra" : "Aguardando o pagamento do cliente…"}</p>
          </>
        ) : (
          <p>Gerando a cobrança…</p>
        )}
        {state.pixAsk && charge && (
          <>
            <p>O cliente pode estar pagando agora. Cancelar a cobrança PIX?</p>
            <ListMenu
              label="Cobrança PIX"
              items={[
                { id: "esperar", label: "Continuar aguardando", hint: "Esc" },
                { id: "cancelar", label: "Cancelar a cobrança e fechar" },
              ]}
              onSelect={(id) => (id === "cancelar" ? void cancelGateway(charge) : show(null, { pixAsk: false }))}
            />
          </>
        )}
        <DialogMessage text={message} />
        <p className="hint">A venda segue sozinha quando o PIX cair · Esc cancela e volta</p>
      </div>
    );
  } else if (view === "pos") {
    const charge = state.posCharge;
    const row = state.method === "credito" ? state.row : null;
    const tef = tefRoute;
    const shownCents = charge?.chargedCents ?? row?.totalCents ?? state.amount!;
    const n = charge?.installments ?? row?.n ?? 1;
    let text = `${paymentMethods[state.method!]} de ${formatBRL(shownCents)}`;
    if (n > 1) {
      const parcel = row && row.n === n ? row.parcelCents : Math.ceil(shownCents / n);
      text += ` em ${n}x de ${formatBRL(parcel)}` + (row?.semJuros ? " sem juros" : "");
    }
    text += tef ? " no PINPAD (TEF)" : " na " + (session.pos?.deviceName || "maquininha");
    const status = tef
      ? (state.tefMessage ?? "Aguardando o cliente no PINPAD…")
      : !charge
        ? "Enviando para a maquininha…"
        : state.cancelling
          ? "Cancelando na maquininha…"
          : state.method === "pix"
            ? "Aguardando o cliente pagar o PIX no QR da maquininha…"
            : "Aguardando o cliente na maquininha…";
    body = (
      <div aria-label={tef ? "TEF" : "Maquininha integrada"}>
        {summary}
        <p>{text}</p>
        <p role="status">{status}</p>
        <button type="button" disabled={state.cancelling} onClick={cancelTerminal}>
          Cancelar (Esc)
        </button>
        <DialogMessage text={message} />
        <p className="hint">Aprovado, o pagamento entra sozinho · Esc cancela a cobrança</p>
      </div>
    );
  } else if (view === "pixcamera") {
    body = (
      <div aria-label="Foto do comprovante">
        <video ref={video} muted playsInline />
        <button type="button" onClick={takePhoto}>
          Tirar foto (Enter)
        </button>
        <button type="button" onClick={() => show(null, { pixStep: "comp" })}>
          Voltar
        </button>
        <DialogMessage text={message} />
      </div>
    );
  } else if (view === "pixcelular") {
    const link = state.link;
    body = (
      <div aria-label="Comprovante pelo celular">
        {link ? (
          <>
            <p>Aponte a câmera do celular para o QR e envie a foto do comprovante.</p>
            <QrSvg text={link.url} label="QR para enviar o comprovante pelo celular" />
            <p>{link.url}</p>
            <p>Esperando a foto chegar… (vale 10 minutos)</p>
          </>
        ) : (
          <p>Gerando o link…</p>
        )}
        <button
          type="button"
          onClick={() => {
            live.current.link = null;
            show(null, { pixStep: "comp", link: null });
          }}
        >
          Voltar
        </button>
        <DialogMessage text={message} />
      </div>
    );
  } else {
    body = (
      <form onSubmit={onPixPin}>
        <p>
          {pixReceiptRequirement(session.pixReceipt, state.amount!) === "obrigatorio"
            ? "A loja exige o comprovante deste PIX: sem ele, só com autorização."
            : "A loja exige autorização para confirmar PIX sem comprovante."}
        </p>
        <PinField label="PIN de quem autoriza" />
        <DialogMessage text={message} progress={pin.progress} />
      </form>
    );
  }

  return (
    <div className="payment-screen" data-view={view} ref={box} tabIndex={-1} onKeyDown={onScreenKey}>
      {body}
    </div>
  );
}
