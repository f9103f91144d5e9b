// What the screen hands each step it draws: the sale, the attempt, the message line
// and the screen's one add, and how a step's list takes digit keys.
import type { KeyboardEvent, ReactNode } from "react";
import type { LocalDb } from "../../data/localDb";
import type { Payment } from "../../domain/payments";
import type { Sale } from "../../domain/sale";
import type { PinEntry } from "../components/PinField";
import type { DialogAction } from "../components/dialogAction";
import type { PaymentSession } from "./paymentSession";
import type { Attempt } from "./paymentView";

export interface PaymentStep {
  db: LocalDb;
  session: PaymentSession;
  sale: Sale;
  attempt: Attempt;
  /** What is still missing of the sale (centavos). */
  missing: number;
  message: string | null;
  /** The summary that heads most steps. */
  summary: ReactNode;
  now: () => number;
  /** Runs a confirming step once while it is in flight. */
  action: DialogAction;
  pin: PinEntry;
  setMessage(text: string | null): void;
  /** Shows `text` on the message line and moves the attempt on. */
  show(text: string | null, next?: Partial<Attempt>): void;
  /** Adds the payment to the sale and starts over on the method list. */
  add(payment: Payment): Promise<void>;
}

/** Digits 1-9 typed in a step's list pick the entry at that position, when there is one. */
export function onDigitPick(event: KeyboardEvent<HTMLElement>, count: number, pick: (index: number) => void): void {
  if (!/^[1-9]$/.test(event.key)) return;
  const index = Number(event.key) - 1;
  if (index >= count) return;
  event.preventDefault();
  pick(index);
}
