// The blind count of the Z closing: the operator types what the drawer and the
// card and PIX slips add up to, form by form, reviews it and confirms. The
// dialog is never given the expected amounts, so it cannot show them.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { countedForms, type CountedAmounts, type CountedForm } from "../domain/cash/report";
import { formatBRL, parseMoney } from "../domain/money";
import { paymentMethods } from "../domain/payments/labels";
import { DialogMessage } from "./components/DialogMessage";
import { ListMenu } from "./components/ListMenu";
import { useDialogAction, type DialogAnswer } from "./components/dialogAction";

export interface BlindCountDialogProps {
  /** A notice shown first (open comandas, held sales), or none. */
  aviso?: string | null;
  /** Closes the cash with the counted amounts; answers null when done or a text to show. */
  onConfirm: (counted: CountedAmounts) => DialogAnswer | Promise<DialogAnswer>;
}

export const BLIND_COUNT_TITLE = "Fechar caixa: conferência cega";

type Texts = Record<CountedForm, string>;

const emptyTexts: Texts = { dinheiro: "", debito: "", credito: "", pix: "" };

const CONFIRM = "confirmar";
const BACK = "voltar";

/** The typed texts as centavos (empty is 0), or the first form whose text is not an amount. */
function readCount(texts: Texts): { counted: CountedAmounts } | { wrong: CountedForm } {
  const counted = { dinheiro: 0, debito: 0, credito: 0, pix: 0 };
  for (const form of countedForms) {
    const text = texts[form].trim();
    if (text === "") continue;
    const cents = parseMoney(text);
    if (cents === null) return { wrong: form };
    counted[form] = cents;
  }
  return { counted };
}

export function BlindCountDialog({ aviso, onConfirm }: BlindCountDialogProps) {
  const [texts, setTexts] = useState<Texts>(emptyTexts);
  const [review, setReview] = useState<CountedAmounts | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const { runAndShow } = useDialogAction(setMessage);
  const inFlight = useRef(false);
  const listBox = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (review) listBox.current?.querySelector<HTMLElement>('[role="option"][tabindex="0"]')?.focus();
  }, [review]);

  function onCount(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    const form = event.currentTarget.elements;
    const typed = { ...emptyTexts };
    for (const method of countedForms) typed[method] = (form.namedItem(method) as HTMLInputElement).value;
    setTexts(typed);
    const read = readCount(typed);
    if ("wrong" in read) return setMessage(`${paymentMethods[read.wrong]}: valor inválido`);
    setMessage(null);
    setReview(read.counted);
  }

  async function confirm(counted: CountedAmounts) {
    // One closing at a time: a second Enter while the first runs does nothing.
    if (inFlight.current) return;
    inFlight.current = true;
    try {
      await runAndShow(() => onConfirm(counted));
    } finally {
      inFlight.current = false;
    }
  }

  function onReview(id: string, counted: CountedAmounts) {
    if (id === CONFIRM) return void confirm(counted);
    setMessage(null);
    setReview(null);
  }

  return (
    <div className="blind-count-dialog">
      {review === null ? (
        <form onSubmit={onCount}>
          {aviso ? <p className="notice warn">{aviso}</p> : null}
          <p>Conte a gaveta e os comprovantes e digite o total de cada forma. Tab passa para a próxima.</p>
          {countedForms.map((form, i) => (
            <label key={form}>
              {paymentMethods[form]} (R$)
              <input name={form} inputMode="decimal" autoComplete="off" defaultValue={texts[form]} autoFocus={i === 0} />
            </label>
          ))}
          <DialogMessage text={message} />
          <button type="submit">Conferir (Enter)</button>
        </form>
      ) : (
        <div ref={listBox}>
          <p>Confira a contagem. Depois de confirmar, não dá para alterar.</p>
          <ul className="blind-count-review">
            {countedForms.map((form) => (
              <li key={form}>
                {paymentMethods[form]}: {formatBRL(review[form])}
              </li>
            ))}
          </ul>
          <ListMenu
            label="Confirmar contagem"
            items={[
              { id: CONFIRM, label: "Confirmar e fechar o caixa", hint: "Enter" },
              { id: BACK, label: "Voltar e corrigir" },
            ]}
            onSelect={(id) => onReview(id, review)}
          />
          <DialogMessage text={message} />
        </div>
      )}
    </div>
  );
}
