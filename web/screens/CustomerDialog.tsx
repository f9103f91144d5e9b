// Finds the customer of the sale by name, document or phone, takes a typed
// CPF/CNPJ for the receipt, or registers a new customer confirmed by a PIN.
// Shown inside the modal frame; in the registration steps Esc goes back to the
// search instead of closing the dialog.
import { useEffect, useId, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import type { LocalDb } from "../data/localDb";
import { customerLabel } from "../domain/benefits";
import type { CrediarioSettings } from "../domain/crediario";
import { checkRegistrationPin, registrationPrefill, type RegistrationPrefill } from "../domain/customerRegistration";
import { documentOnlyCustomer, registerCustomer, searchCustomers, type Customer } from "../domain/customers";
import { formatBRL } from "../domain/money";
import type { Operator } from "../records/operators";
import type { SaleCustomer } from "../domain/sale";
import { formatDocument, validateCustomerForm, type CustomerFormErrors, type CustomerFormValue } from "../domain/validators";
import { errorText } from "../shell/errorText";
import { DialogMessage } from "./components/DialogMessage";
import { MaskedInput } from "./components/MaskedInput";
import { PinField, usePinEntry } from "./components/PinField";
import { answerMessage } from "./components/dialogAction";
import { newId } from "../data/ids";

export const CUSTOMER_DIALOG_TITLE = "Cliente";

export interface CustomerDialogProps {
  db: LocalDb;
  /** The current sale's customer. */
  customer: SaleCustomer | null;
  /** The logged-in operator. */
  operator: Operator;
  /** Whether the operator holds clientes.cadastrar. */
  canRegister: boolean;
  session: {
    readonly terminalId: string | null;
    readonly crediario: Pick<CrediarioSettings, "limiteInicialCents">;
  };
  /** Answers null when done, or a text the dialog shows while it stays open. */
  onPick: (customer: SaleCustomer | null) => string | null | void | Promise<string | null | void>;
  now?: () => number;
}

type FormValues = RegistrationPrefill & { email: string };

type Step = { kind: "search" } | { kind: "form"; values: FormValues; errors: CustomerFormErrors; round: number } | { kind: "pin"; value: CustomerFormValue };

const FIELD_ORDER = ["name", "document", "phone", "email"] as const;

const maskedFields = [
  { name: "document", label: "CPF ou CNPJ", tipo: "documento" },
  { name: "phone", label: "Telefone (opcional)", tipo: "telefone" },
  { name: "email", label: "E-mail (opcional)", tipo: "email" },
] as const;

function creditText(customer: Customer): string {
  if (customer.creditLimitCents === null) return "sem crédito";
  return `fiado ${formatBRL(Math.max(0, customer.creditLimitCents - customer.balanceCents))}`;
}

function asSaleCustomer(customer: Customer): SaleCustomer {
  return { id: customer.id, name: customer.name, document: customer.document };
}

export function CustomerDialog({ db, customer, operator, canRegister, session, onPick, now = Date.now }: CustomerDialogProps) {
  const [step, setStep] = useState<Step>({ kind: "search" });
  const [text, setText] = useState("");
  const [results, setResults] = useState<{ text: string; list: Customer[] }>({ text: "", list: [] });
  const [highlight, setHighlight] = useState(0);
  const [message, setMessage] = useState<string | null>(null);
  const { run, submitPin, progress } = usePinEntry(setMessage);
  const latestSearch = useRef(0);
  const formRef = useRef<HTMLFormElement>(null);
  const idBase = useId();

  const trimmed = text.trim();
  const current = results.text === trimmed ? results.list : [];

  useEffect(() => {
    if (step.kind !== "form" || !formRef.current) return;
    const fields = formRef.current.elements;
    const field = (name: string) => fields.namedItem(name) as HTMLInputElement | null;
    const invalid = FIELD_ORDER.find((name) => step.errors[name]);
    const empty = FIELD_ORDER.find((name) => field(name)?.value === "");
    field(invalid ?? empty ?? "name")?.focus();
  }, [step]);

  async function pick(chosen: SaleCustomer | null) {
    try {
      const answer = await onPick(chosen);
      setMessage(answerMessage(answer));
    } catch (error) {
      setMessage(errorText(error));
    }
  }

  function search(value: string) {
    setText(value);
    const wanted = value.trim();
    const ticket = ++latestSearch.current;
    if (wanted === "") {
      setResults({ text: "", list: [] });
      return;
    }
    searchCustomers(db, wanted).then(
      (list) => {
        if (ticket !== latestSearch.current) return;
        setResults({ text: wanted, list });
        setHighlight(0);
      },
      (error: unknown) => {
        if (ticket === latestSearch.current) setMessage(errorText(error));
      },
    );
  }

  async function confirmSearch() {
    if (current.length > 0) {
      await pick(asSaleCustomer(current[Math.min(highlight, current.length - 1)]));
      return;
    }
    if (trimmed === "") {
      setMessage("Digite o nome ou o CPF");
      return;
    }
    // The answer for this text may still be on its way: ask once more.
    const [first] = await searchCustomers(db, trimmed);
    if (first) {
      await pick(asSaleCustomer(first));
      return;
    }
    const typed = documentOnlyCustomer(trimmed);
    if (typed) await pick(typed);
    else setMessage("Nenhum cliente encontrado e o CPF/CNPJ não é válido");
  }

  function startRegistration() {
    setMessage(null);
    setStep({ kind: "form", values: { ...registrationPrefill(text, customer), email: "" }, errors: {}, round: 0 });
  }

  function backToSearch() {
    setMessage(null);
    setStep({ kind: "search" });
  }

  function onSearchKey(event: KeyboardEvent<HTMLInputElement>) {
    switch (event.key) {
      case "ArrowDown":
      case "ArrowUp":
        event.preventDefault();
        if (current.length > 0) {
          const delta = event.key === "ArrowDown" ? 1 : -1;
          setHighlight((h) => Math.min(current.length - 1, Math.max(0, h + delta)));
        }
        return;
      case "Delete":
        if (text === "" && customer) {
          event.preventDefault();
          void run(() => pick(null));
        }
        return;
      case "Enter":
        event.preventDefault();
        setMessage(null);
        void run(confirmSearch);
        return;
    }
  }

  function onKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    if (event.key === "F2" && step.kind === "search") {
      event.preventDefault();
      startRegistration();
    } else if (event.key === "Escape" && step.kind !== "search") {
      event.preventDefault();
      event.stopPropagation();
      backToSearch();
    }
  }

  function onForm(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (step.kind !== "form") return;
    const fields = event.currentTarget.elements;
    const read = (name: string) => (fields.namedItem(name) as HTMLInputElement).value;
    const values: FormValues = { name: read("name"), document: read("document"), phone: read("phone"), email: read("email") };
    const checked = validateCustomerForm(values);
    if (!checked.ok) setStep({ kind: "form", values, errors: checked.errors, round: step.round + 1 });
    else {
      setMessage(null);
      setStep({ kind: "pin", value: checked.value });
    }
  }

  async function registerWithPin(pin: string, value: CustomerFormValue) {
    const check = await checkRegistrationPin(db, operator, canRegister, pin);
    if (!check.ok) {
      setMessage(check.error);
      return;
    }
    const result = await registerCustomer(
      db,
      value,
      {
        createdBy: operator.id,
        authorizedBy: check.authorizedBy,
        terminalId: session.terminalId,
        limiteInicialCents: session.crediario.limiteInicialCents,
      },
      now(),
      newId(),
    );
    if (!result.ok) {
      setMessage(null);
      setStep({
        kind: "form",
        values: { name: value.name, document: value.document, phone: value.phone ?? "", email: value.email ?? "" },
        errors: result.errors,
        round: 0,
      });
      return;
    }
    setMessage(null);
    await pick(result.customer);
  }

  const limit = session.crediario.limiteInicialCents;
  const formHint =
    (limit > 0 ? `Nasce com ${formatBRL(limit)} de crédito (regra da loja).` : "Nasce sem crédito: o limite é definido no painel.") +
    (canRegister ? " Depois, o seu PIN." : " Depois, o PIN de quem pode cadastrar.") +
    " Esc cancela";

  return (
    <div className="customer-dialog" onKeyDown={onKeyDown}>
      {step.kind === "search" && (
        <>
          {customer && <p className="dialog-summary">{`Na venda: ${customerLabel(customer)} · Del tira${customer.id ? "" : " · F2 cadastra este CPF"}`}</p>}
          <label>
            Nome, CPF ou telefone do cliente{" "}
            <input
              name="busca"
              autoComplete="off"
              spellCheck={false}
              value={text}
              onChange={(event) => search(event.target.value)}
              onKeyDown={onSearchKey}
              autoFocus
            />
          </label>
          {current.length > 0 && (
            <ul className="listnav" role="listbox" aria-label="Clientes">
              {current.map((c, index) => (
                <li key={c.id} role="option" aria-selected={index === highlight} onClick={() => void run(() => pick(asSaleCustomer(c)))}>
                  <span>{c.document ? `${c.name} · ${formatDocument(c.document)}` : c.name}</span>
                  <span className="credit">{creditText(c)}</span>
                </li>
              ))}
            </ul>
          )}
          {trimmed !== "" && results.text === trimmed && current.length === 0 && (
            <>
              <p>Nenhum cliente: Enter usa como CPF na nota · F2 cadastra o cliente</p>
              <button type="button" onClick={startRegistration}>
                Cadastrar cliente (F2)
              </button>
            </>
          )}
          <p className="hint">Setas escolhem · Enter confirma · Esc volta</p>
        </>
      )}
      {step.kind === "form" && (
        <form ref={formRef} key={step.round} onSubmit={onForm} noValidate>
          <h3>Cadastrar cliente</h3>
          <div className="field">
            <label htmlFor={`${idBase}-name`}>Nome</label>
            <input
              id={`${idBase}-name`}
              name="name"
              maxLength={120}
              autoComplete="off"
              defaultValue={step.values.name}
              aria-invalid={step.errors.name ? true : undefined}
            />
            {step.errors.name && (
              <small role="alert" className="message">
                {step.errors.name}
              </small>
            )}
          </div>
          {maskedFields.map(({ name, label, tipo }) => (
            <div className="field" key={name}>
              <label htmlFor={`${idBase}-${name}`}>{label}</label>
              <MaskedInput id={`${idBase}-${name}`} tipo={tipo} name={name} defaultValue={step.values[name]} erro={step.errors[name]} />
            </div>
          ))}
          <button type="submit">Continuar (Enter)</button>
          <p className="hint">{formHint}</p>
        </form>
      )}
      {step.kind === "pin" && (
        <form onSubmit={(event) => submitPin(event, (pin) => registerWithPin(pin, step.value))}>
          <p>{`Cadastrar ${step.value.name} · ${formatDocument(step.value.document)}`}</p>
          <PinField label={canRegister ? "Seu PIN (confirma o cadastro)" : "PIN de quem autoriza o cadastro"} />
          <p className="hint">Enter confirma · Esc cancela</p>
        </form>
      )}
      <DialogMessage text={message} progress={progress} />
    </div>
  );
}
