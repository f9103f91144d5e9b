import { useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { formatBRL, formatBRLShort, formatCents, parseMoney } from "../../domain/money";
import { cashTenderAdders, cashTenderSuggestions } from "../../domain/moneyTender";

export interface CashTenderProps {
  /** The payment screen's amount form; its money field is named `valor`. */
  formRef: RefObject<HTMLFormElement | null>;
  /** What is still missing, in centavos. */
  restanteCents: number;
}

function moneyField(form: HTMLFormElement | null): HTMLInputElement | null {
  const el = form?.elements.namedItem("valor");
  return el instanceof HTMLInputElement ? el : null;
}

/** Sets an input's value so that React (when the field is controlled) and plain listeners both see it. */
function setFieldValue(field: HTMLInputElement, text: string) {
  const view = field.ownerDocument.defaultView ?? window;
  Object.getOwnPropertyDescriptor(view.HTMLInputElement.prototype, "value")?.set?.call(field, text);
  field.dispatchEvent(new view.Event("input", { bubbles: true }));
}

/** The quick amount (1-4) that Alt with a digit asks for, or null. */
function quickAmountKey(e: KeyboardEvent): number | null {
  if (!e.altKey || e.ctrlKey || e.metaKey) return null;
  const m = /^(?:Digit|Numpad)([1-4])$/.exec(e.code) ?? /^([1-4])$/.exec(e.key);
  return m ? Number(m[1]) : null;
}

/** The live line: the change, the figure the operator hands over, stands out in large type. */
function ChangeLine({ received, restanteCents }: { received: number | null; restanteCents: number }) {
  if (received === null) return <>Digite o valor recebido</>;
  const change = received - restanteCents;
  if (change < 0) return <>{`Falta ${formatBRL(-change)} (o resto vai em outra forma)`}</>;
  return (
    <>
      {"Troco: "}
      <strong className="troco">{formatBRL(change)}</strong>
    </>
  );
}

/**
 * The cash tender panel under a cash payment's amount: quick amounts for the
 * notes handed over (Alt+1 to Alt+4), note adders and a live change preview.
 */
export function CashTender({ formRef, restanteCents }: CashTenderProps) {
  const suggestions = useMemo(() => cashTenderSuggestions(restanteCents), [restanteCents]);
  const [received, setReceived] = useState<number | null>(restanteCents);
  const [receivedFor, setReceivedFor] = useState(restanteCents);
  // The field's value was built by typing or by the adders since the last quick amount.
  const typed = useRef(false);
  // True while the panel itself writes the field, so its own input event is not taken as typing.
  const writing = useRef(false);

  if (receivedFor !== restanteCents) {
    setReceivedFor(restanteCents);
    setReceived(restanteCents);
  }
  useEffect(() => {
    typed.current = false;
  }, [restanteCents]);

  function write(amount: number) {
    const field = moneyField(formRef.current);
    if (field) {
      writing.current = true;
      try {
        setFieldValue(field, formatCents(amount));
      } finally {
        writing.current = false;
      }
      field.focus();
      field.select();
    }
    setReceived(amount);
  }

  function chooseQuick(amount: number) {
    typed.current = false;
    write(amount);
  }

  function add(adder: number) {
    const field = moneyField(formRef.current);
    const start = typed.current ? (parseMoney(field?.value) ?? 0) : 0;
    typed.current = true;
    write(start + adder);
  }

  useEffect(() => {
    const form = formRef.current;
    if (!form) return;
    const onKeyDown = (e: KeyboardEvent) => {
      const position = quickAmountKey(e);
      if (position === null) return;
      const amount = suggestions[position - 1];
      if (amount === undefined) return;
      e.preventDefault();
      e.stopPropagation();
      chooseQuick(amount);
    };
    const onInput = (e: Event) => {
      if (writing.current || e.target !== moneyField(form)) return;
      typed.current = true;
      setReceived(parseMoney((e.target as HTMLInputElement).value));
    };
    form.addEventListener("keydown", onKeyDown);
    form.addEventListener("input", onInput);
    return () => {
      form.removeEventListener("keydown", onKeyDown);
      form.removeEventListener("input", onInput);
    };
    // chooseQuick only touches refs and state setters, so the listener may keep
    // the one of the render that bound it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [formRef, suggestions]);

  return (
    <div className="cedulas">
      <div className="cedulas-linha">
        {suggestions.map((amount, i) => (
          <button key={`q${i}`} type="button" tabIndex={-1} onClick={() => chooseQuick(amount)}>
            <kbd>Alt+{i + 1}</kbd> {i === 0 ? `Exato ${formatBRL(amount)}` : formatBRLShort(amount)}
          </button>
        ))}
      </div>
      <div className="cedulas-linha somas">
        {cashTenderAdders.map((adder) => (
          <button key={adder} type="button" tabIndex={-1} onClick={() => add(adder)}>
            +{formatBRLShort(adder)}
          </button>
        ))}
      </div>
      <div className="cedulas-troco" aria-live="polite">
        <ChangeLine received={received} restanteCents={restanteCents} />
      </div>
    </div>
  );
}
