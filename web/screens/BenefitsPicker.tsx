// Lists what a customer on the sale may use now: referral benefits and loyalty
// redemptions. A refusal stays under the list and the picker stays open.
import { useState } from "react";
import { benefitLabel } from "../domain/benefits";
import { type CustomerBenefit } from "../records/customerBenefit";
import { DialogMessage } from "./components/DialogMessage";
import { useDialogAction } from "./components/dialogAction";
import { ListMenu, type ListMenuItem } from "./components/ListMenu";

export const BENEFITS_PICKER_TITLE = "Benefícios do cliente";

const SKIP_ID = "pular";

export interface BenefitsPickerProps {
  customerName: string;
  benefits: readonly CustomerBenefit[];
  /** The loyalty balance as text, when the store has a programme. */
  balanceText?: string | null;
  /** Answers null when the benefit was used, or the refusal text. */
  onUse: (benefit: CustomerBenefit) => string | null | void | Promise<string | null | void>;
  onSkip: () => void;
  /** Whether the sale as it stands qualifies for the benefit (every one by default). */
  usable?: (benefit: CustomerBenefit) => boolean;
}

const PT_BR_DATE = new Intl.DateTimeFormat("pt-BR", { day: "2-digit", month: "2-digit", year: "numeric" });

function introduction(name: string, benefits: readonly CustomerBenefit[]): string {
  if (benefits.length === 0) return `${name} ainda não tem pontos para trocar.`;
  if (!benefits.some((b) => b.role === "fidelidade")) {
    return `${name} tem ${benefits.length} benefício(s) do Indique e ganhe:`;
  }
  return `${name} pode usar:`;
}

function entryLabel(benefit: CustomerBenefit): string {
  const label = benefitLabel(benefit);
  if (benefit.role === "fidelidade") return label;
  // A benefit that never expires (an instant past the last date a Date can hold) shows no date.
  const expiry = new Date(benefit.expiresAt);
  return Number.isNaN(expiry.getTime()) ? label : `${label} · vale até ${PT_BR_DATE.format(expiry)}`;
}

export function BenefitsPicker({ customerName, benefits, balanceText, onUse, onSkip, usable = () => true }: BenefitsPickerProps) {
  const [message, setMessage] = useState<string | null>(null);
  const { runAndShow } = useDialogAction(setMessage);
  // Enter at once uses a benefit the sale qualifies for; with none, it closes the picker.
  const [startId] = useState(() => {
    const first = benefits.findIndex((benefit) => usable(benefit));
    return first === -1 ? SKIP_ID : String(first);
  });

  const items: ListMenuItem[] = [
    ...benefits.map((benefit, index) => ({
      id: String(index),
      label: entryLabel(benefit),
      ...(String(index) === startId ? { hint: "Enter" } : {}),
    })),
    { id: SKIP_ID, label: benefits.length > 0 ? "Agora não" : "Fechar" },
  ];

  function onSelect(id: string) {
    if (id === SKIP_ID) {
      onSkip();
      return;
    }
    void runAndShow(() => onUse(benefits[Number(id)]));
  }

  return (
    <div className="benefits-picker">
      {balanceText && <p className="dialog-summary">Fidelidade: {balanceText}</p>}
      <p>{introduction(customerName, benefits)}</p>
      <ListMenu label="Benefícios" items={items} onSelect={onSelect} initialId={startId} />
      <DialogMessage text={message} />
    </div>
  );
}
