// The payment dialog: it holds the payment being built (the attempt), derives the step
// shown from it and from the routes still usable, and draws that step. Every finished
// payment goes through one add, which starts the dialog over on the method list;
// "Finalizar venda" goes through `onFinish`; each runs once while it is in flight.
//
// Where things are: paymentView.ts (the attempt, the usable routes, the step shown),
// stepFocus.ts (where the focus goes), one <Name>Step.tsx per step (MethodListStep for
// `formas`, AmountStep for `valor`, PixQrStep, PixReceiptStep, PixCameraStep, PixPhoneStep,
// PixPinStep for the manual PIX, TerminalStep for `pos`, PixGatewayStep for `pixgw`, ...),
// and one hook per charge route holding its exchange, its stale-answer token and its
// follow-up after the dialog closes: pixGateway.ts, cardTerminal.ts, tefCharge.ts.
import { useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import type { LocalDb, Statement } from "../../data/localDb";
import { amountMissing, type Payment } from "../../domain/payments";
import type { Sale } from "../../domain/sale";
import type { CloudContext } from "../../sync/apiFetch";
import { usePinEntry } from "../components/PinField";
import { useDialogAction, type DialogAnswer } from "../components/dialogAction";
import { AmountStep } from "./AmountStep";
import { BrandStep } from "./BrandStep";
import { useCardTerminal } from "./cardTerminal";
import { CrediarioStep } from "./CrediarioStep";
import { CreditPinStep } from "./CreditPinStep";
import { InstallmentStep } from "./InstallmentStep";
import { manualPixBrCode, pixKeyProblem, type ManualPix } from "./manualPix";
import { StepBoundary, stepFailureText } from "./StepBoundary";
import { MethodListStep } from "./MethodListStep";
import { cloudPeers, type PaymentPeers, type RouteHost } from "./paymentPeers";
import type { PaymentSession } from "./paymentSession";
import type { PaymentStep } from "./paymentStep";
import { PaymentSummary } from "./PaymentSummary";
import { noAttempt, noFailures, paymentView, routeCaps, type Attempt, type FailedRoutes } from "./paymentView";
import { PixCameraStep } from "./PixCameraStep";
import { usePixGateway } from "./pixGateway";
import { PixGatewayStep } from "./PixGatewayStep";
import { PixPhoneStep } from "./PixPhoneStep";
import { PixPinStep } from "./PixPinStep";
import { PixQrStep, usePixOnCustomerDisplay } from "./PixQrStep";
import { PixReceiptStep } from "./PixReceiptStep";
import { useStepFocus } from "./stepFocus";
import { useTefCharge } from "./tefCharge";
import { finishSettlingTef, removeUndoingTef } from "../../checkout/tef";
import { TerminalStep } from "./TerminalStep";
import { VoucherStep } from "./VoucherStep";

export interface PaymentScreenProps {
  db: LocalDb;
  session: PaymentSession;
  sale: Sale;
  /** Appends the payment to the current sale: null, or the refusal's text. */
  /** Adds the payment to the sale, `alsoWrite` in the batch that stores it: null, or the refusal. */
  onAdd: (payment: Payment, alsoWrite?: Statement[]) => Promise<string | null>;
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

export function PaymentScreen(props: PaymentScreenProps) {
  const { db, sale, onAdd, onRemove, onFinish, newId, now } = props;
  // A store key that cannot make a BR Code is left out: PIX goes by the other routes or is refused with the reason.
  const keyProblem = pixKeyProblem(props.session.pixKey);
  const session = keyProblem ? { ...props.session, pixKey: null } : props.session;
  const [stepRun, setStepRun] = useState(0);
  const [attempt, setAttempt] = useState<Attempt>(noAttempt);
  const [message, setMessage] = useState<string | null>(null);
  const [pixPaymentId, setPixPaymentId] = useState(newId);
  const [requestKey, setRequestKey] = useState(newId);
  const [failed, setFailed] = useState<FailedRoutes>(noFailures);
  const action = useDialogAction(setMessage);
  const pin = usePinEntry(setMessage);
  const box = useRef<HTMLDivElement>(null);
  const peers: PaymentPeers = { ...cloudPeers(props.cloud), ...props.peers };
  const tefDeps = { db, openTef: peers.openTef, now: () => Date.now() };
  const caps = routeCaps(session, failed);
  const view = paymentView(attempt, caps);
  const operatorId = session.operator?.id ?? "";
  const tefRoute = view === "pos" && attempt.method !== "pix" && caps.tef;

  const host: RouteHost = {
    db,
    session,
    saleId: sale.id,
    operatorId,
    peers,
    onAdd,
    newId,
    now,
    setMessage,
    addAnswer,
    startOver,
    markFailed: (route) => setFailed((f) => ({ ...f, [route]: true })),
    closeDialog: () => props.onClose?.(),
  };
  const { method, amount, row } = attempt;
  const gateway = usePixGateway({ host, active: view === "pixgw", amountCents: amount });
  const terminal = useCardTerminal({ host, active: view === "pos" && !tefRoute, method, amountCents: amount, row, requestKey, gatewayFailed: failed.gateway });
  const tef = useTefCharge({ host, active: tefRoute, method, amountCents: amount, row });

  const pix: ManualPix | null =
    session.pixKey && amount !== null ? { key: session.pixKey, paymentId: pixPaymentId, amountCents: amount, sale, operatorId } : null;
  usePixOnCustomerDisplay(view === "pixqr" && pix ? manualPixBrCode(pix.key, pix.amountCents, sale) : null, amount);
  useStepFocus(box, view, gateway.asking);

  function show(text: string | null, next: Partial<Attempt> = {}) {
    setMessage(text);
    setAttempt((a) => ({ ...a, ...next }));
  }

  /** The one add of every route: the payment goes to the sale and the screen starts over on the method list. */
  async function add(payment: Payment): Promise<void> {
    await addAnswer(payment);
  }

  async function addAnswer(payment: Payment): Promise<string | null> {
    const refusal = await onAdd(payment);
    startOver(refusal);
    return refusal;
  }

  /** Clears the attempt and every route's exchange, draws a new PIX payment id and request key, and shows `text`. */
  function startOver(text: string | null) {
    gateway.reset();
    terminal.reset();
    tef.reset();
    setAttempt(noAttempt);
    setPixPaymentId(newId());
    setRequestKey(newId());
    setMessage(text);
  }

  const cancelOnTerminal = () => (tefRoute ? tef.cancel() : terminal.cancel());

  // The terminal step keeps Escape for itself; the gateway step asks before cancelling.
  function onScreenKey(event: KeyboardEvent<HTMLDivElement>) {
    if (event.key !== "Escape" || (view !== "pos" && view !== "pixgw")) return;
    event.preventDefault();
    event.stopPropagation();
    if (view === "pos") cancelOnTerminal();
    else gateway.escape();
  }

  const step: PaymentStep = {
    db,
    session,
    sale,
    attempt,
    missing: amountMissing(sale),
    message,
    summary: <PaymentSummary sale={sale} />,
    now,
    action,
    pin,
    setMessage,
    show,
    add,
  };

  let body: ReactNode;
  switch (view) {
    case "formas":
      body = (
        <MethodListStep
          step={step}
          caps={caps}
          onFinish={() => void action.runAndShow(() => finishSettlingTef(tefDeps, sale.id, onFinish, onRemove))}
          onRemove={(paymentId) => removeUndoingTef(tefDeps, paymentId, onRemove)}
          pixKeyProblem={keyProblem}
        />
      );
      break;
    case "valor":
      body = <AmountStep step={step} caps={caps} />;
      break;
    case "valecodigo":
      body = <VoucherStep step={step} />;
      break;
    case "crediariopin":
      body = <CreditPinStep step={step} setAttempt={setAttempt} />;
      break;
    case "crediario":
      body = <CrediarioStep step={step} />;
      break;
    case "parcelas":
      body = <InstallmentStep step={step} />;
      break;
    case "bandeira":
      body = <BrandStep step={step} />;
      break;
    case "pos":
      body = <TerminalStep step={step} tef={tefRoute ? tef : null} terminal={terminal} onCancel={cancelOnTerminal} />;
      break;
    case "pixgw":
      body = <PixGatewayStep step={step} gateway={gateway} />;
      break;
    case "pixqr":
      body = <PixQrStep step={step} pix={pix!} />;
      break;
    case "pixcomp":
      body = <PixReceiptStep step={step} pix={pix!} />;
      break;
    case "pixcamera":
      body = <PixCameraStep step={step} pix={pix!} />;
      break;
    case "pixcelular":
      body = <PixPhoneStep step={step} pix={pix!} peers={peers} />;
      break;
    case "pixpin":
      body = <PixPinStep step={step} pix={pix!} />;
      break;
  }

  return (
    <div className="payment-screen" data-view={view} ref={box} tabIndex={-1} onKeyDown={onScreenKey}>
      <StepBoundary
        key={stepRun}
        onError={(error) => {
          startOver(stepFailureText(error));
          setStepRun((run) => run + 1);
        }}
      >
        {body}
      </StepBoundary>
    </div>
  );
}
