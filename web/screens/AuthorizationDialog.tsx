// Asks the reason for a guarded act and, when the operator at the register may
// not authorise it alone, the PIN of an operator who may. Shown inside the
// modal frame, whose Esc closes it.
import { useState, type FormEvent, type ReactNode } from "react";
import type { LocalDb } from "../data/localDb";
import type { Operator } from "../records/operators";
import { authorizeByPin } from "../domain/operatorLogin";
import { operatorCan } from "../domain/permissions";
import { errorText } from "../shell/errorText";
import { DialogMessage } from "./components/DialogMessage";
import { ListMenu } from "./components/ListMenu";
import { PinField, usePinEntry } from "./components/PinField";
import { answerMessage } from "./components/dialogAction";

const AUTHORIZE_KEY = "venda.autorizar";
const OTHER_REASON = "outro";

export interface AuthorizationDialogProps {
  db: LocalDb;
  /** The operator at the register. */
  operator: Operator;
  reasons: readonly string[];
  /** Shown at the top of every view. */
  summary: ReactNode;
  confirmLabel: string;
  /** Answers null when done, or a text the dialog shows while it stays open. */
  onConfirm: (reason: string, authoriser: Operator) => string | null | void | Promise<string | null | void>;
}

type View = { kind: "reason" } | { kind: "free" } | { kind: "pin"; reason: string };

export function AuthorizationDialog({ db, operator, reasons, summary, confirmLabel, onConfirm }: AuthorizationDialogProps) {
  const [view, setView] = useState<View>({ kind: "reason" });
  const [message, setMessage] = useState<string | null>(null);
  const { run, submitPin, progress } = usePinEntry(setMessage);
  const selfAuthorises = operatorCan(operator, AUTHORIZE_KEY);

  async function confirm(reason: string, authoriser: Operator) {
    try {
      const answer = await onConfirm(reason, authoriser);
      setMessage(answerMessage(answer));
    } catch (error) {
      setMessage(errorText(error));
    }
  }

  // An operator who authorises on their own confirms at once: once, however
  // many times Enter comes while the confirmation runs.
  function settle(reason: string) {
    setMessage(null);
    if (selfAuthorises) void run(() => confirm(reason, operator));
    else setView({ kind: "pin", reason });
  }

  function onReason(id: string) {
    if (id === OTHER_REASON) {
      setMessage(null);
      setView({ kind: "free" });
    } else {
      settle(reasons[Number(id)]);
    }
  }

  function onFreeReason(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    const field = event.currentTarget.elements.namedItem("motivo") as HTMLInputElement;
    const reason = field.value.trim();
    if (reason.length < 3) setMessage("Descreva o motivo");
    else settle(reason);
  }

  async function checkPin(pin: string, reason: string) {
    const authoriser = await authorizeByPin(db, pin, AUTHORIZE_KEY);
    if (authoriser) await confirm(reason, authoriser);
    else setMessage("PIN inválido ou sem permissão para autorizar");
  }

  return (
    <div className="authorization-dialog">
      <div className="dialog-summary">{summary}</div>
      {view.kind === "reason" && (
        <>
          <ListMenu
            label="Motivo"
            items={[...reasons.map((text, i) => ({ id: String(i), label: text })), { id: OTHER_REASON, label: "Outro motivo…" }]}
            onSelect={onReason}
          />
          <p className="hint">{(selfAuthorises ? `${confirmLabel} com Enter` : "Depois do motivo, o PIN de quem autoriza") + " · Esc volta"}</p>
        </>
      )}
      {view.kind === "free" && (
        <form onSubmit={onFreeReason}>
          <label>
            Motivo <input name="motivo" maxLength={120} autoComplete="off" autoFocus />
          </label>
        </form>
      )}
      {view.kind === "pin" && (
        <form onSubmit={(event) => submitPin(event, (pin) => checkPin(pin, view.reason))}>
          <p>Motivo: {view.reason}</p>
          <PinField label="PIN de quem autoriza" />
          <p className="hint">Enter confirma · Esc cancela</p>
        </form>
      )}
      <DialogMessage text={message} progress={progress} />
    </div>
  );
}
