// The payment dialog: what is due and paid, the methods by digit, the amount step
// and each method's own steps; every finished payment goes through `onAdd`, and
// "Finalizar venda" through `onFinish`, each run once while it is in flight.
import { useEffect, useRef, useState, type FormEvent, type KeyboardEvent, type ReactNode } from "react";
import type { LocalDb } from "../../data/localDb";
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
  pixStep: "qr" | "comp" | "pin";
  crediarioAmount: number | null;
  modeId: string | null;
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
};

export type PaymentView =
  | "formas"
  | "valor"
  | "valecodigo"
  | "parcelas"
  | "bandeira"
  | "crediario"
  | "crediariopin"
  | "pixqr"
  | "pixcomp"
  | "pixpin";

/** The step shown, derived from the state. */
export function paymentView(state: State): PaymentView {
  if (state.method === null) return "formas";
  if (state.method === "vale" && state.vale === null) return "valecodigo";
  if (state.method === "vale" && state.amount === null) return "valor";
  if ((state.method === "fiado" || state.method === "crediario") && state.pinStep) return "crediariopin";
  if (state.method === "crediario" && state.crediarioAmount !== null) return "crediario";
  if (state.amount === null) return "valor";
  if (state.method === "pix") return state.pixStep === "qr" ? "pixqr" : state.pixStep === "comp" ? "pixcomp" : "pixpin";
  if (state.method === "credito" && state.row === null) return "parcelas";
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

export function PaymentScreen({ db, session, sale, onAdd, onRemove, onFinish, newId, now }: PaymentScreenProps) {
  const [state, setState] = useState<State>(cleared);
  const [message, setMessage] = useState<string | null>(null);
  const [pixPaymentId, setPixPaymentId] = useState(newId);
  const action = useDialogAction(setMessage);
  const pin = usePinEntry(setMessage);
  const amountForm = useRef<HTMLFormElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const view = paymentView(state);
  const missing = amountMissing(sale);
  const formas = (session.formas ?? []).slice(0, 6);
  const pixPossible = !!session.pixKey;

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
  useEffect(() => {
    const root = box.current;
    if (!root || root.contains(document.activeElement) && document.activeElement !== root) {
      if (view !== "valor") return;
    }
    const target =
      root?.querySelector<HTMLElement>('[role="option"][tabindex="0"]') ??
      root?.querySelector<HTMLElement>("input:not([readonly]), button") ??
      null;
    target?.focus();
    if (target instanceof HTMLInputElement && view === "valor") target.select();
  }, [view]);

  function show(text: string | null, next: Partial<State> = {}) {
    setMessage(text);
    setState((s) => ({ ...s, ...next }));
  }

  /** One add for every route: the payment goes to the sale and the screen starts over on the method list. */
  async function add(payment: Payment) {
    const refusal = await onAdd(payment);
    setState(cleared);
    setPixPaymentId(newId());
    setMessage(refusal);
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
    show(null, { method });
  }

  function pickForma(forma: OutraForma) {
    if (missing === 0) return show(PAID);
    show(null, { method: "outra", forma });
  }

  function onFormas(id: string) {
    if (id === "finalizar") return void action.runAndShow(onFinish);
    if (id.startsWith("tirar:")) return onRemove(id.slice(6));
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
    body = (
      <div aria-label="Comprovante do PIX" onKeyDown={(e) => onDigitPick(e, 1, noReceipt)}>
        {summary}
        <p>
          Comprovante do PIX de {formatBRL(state.amount!)}
          {requirement === "obrigatorio" ? " (obrigatório)" : ""}
        </p>
        <ListMenu
          label="Comprovante"
          items={[{ id: "sem", label: needsPin ? "Sem comprovante (pede autorização)" : "Sem comprovante", hint: "1" }]}
          onSelect={noReceipt}
        />
        <DialogMessage text={message} />
        <p className="hint">Número escolhe · Esc volta para a venda</p>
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
    <div className="payment-screen" data-view={view} ref={box}>
      {body}
    </div>
  );
}
