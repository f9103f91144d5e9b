// The logged-in operator opens the cash session with a change float.
import { useEffect, useRef, useState, type FormEvent } from "react";
import type { LocalDb } from "../data/localDb";
import { CashError, openCash, type CashContext } from "../domain/cash";
import { formatBRL, parseMoney } from "../domain/money";
import type { Operator } from "../records/operators";
import { operatorCan } from "../domain/permissions";
import { errorText } from "../shell/errorText";
import { BrandMark, type BrandMarkSession } from "./BrandMark";

export type OpenCashSession = BrandMarkSession & CashContext;

export interface OpenCashScreenProps {
  db: LocalDb;
  session: OpenCashSession;
  operator: Operator;
  /** The root reloads the session state. */
  onDone: () => void | Promise<void>;
  /** The operator leaves; the login screen returns. */
  onLogout: () => void | Promise<void>;
  /** The opening instant (the clock by default). */
  now?: () => number;
}

export const openCashMessages: Readonly<Record<string, string>> = {
  "valor-invalido": "Valor inválido",
  "sem-permissao": "Seu papel não abre caixa",
  "caixa-aberto": "O caixa já está aberto",
};

/** The float as it will be read, in money, while it is typed: "10000" reads R$ 10.000,00. */
export function floatReading(text: string): string {
  const cents = parseMoney(text.trim() === "" ? "0" : text);
  return cents === null ? "" : "Fundo: " + formatBRL(cents);
}

function openCashText(error: unknown): string {
  if (error instanceof CashError) return Object.hasOwn(openCashMessages, error.code) ? openCashMessages[error.code] : error.code;
  return errorText(error);
}

export function OpenCashScreen({ db, session, operator, onDone, onLogout, now = Date.now }: OpenCashScreenProps) {
  // A role that may not open the cash is told as the screen opens, not after the float is typed.
  const [message, setMessage] = useState<string | null>(() => (operatorCan(operator, "caixa.operar") ? null : openCashMessages["sem-permissao"]));
  const [typed, setTyped] = useState("");
  // One opening at a time: a second Enter while the first is written would open a second session.
  const running = useRef(false);

  useEffect(() => {
    function onKey(event: KeyboardEvent) {
      if (event.key !== "Escape" || running.current) return;
      event.preventDefault();
      void onLogout();
    }
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onLogout]);

  async function submit(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    if (running.current) return;
    const text = (event.currentTarget.elements.namedItem("fundo") as HTMLInputElement).value;
    const floatCents = parseMoney(text.trim() === "" ? "0" : text);
    if (floatCents === null) {
      setMessage("Valor inválido (ex.: 100,00)");
      return;
    }
    running.current = true;
    setMessage(null);
    try {
      await openCash(db, { terminalId: session.terminalId, storeId: session.storeId }, operator, floatCents, now());
    } catch (error) {
      setMessage(openCashText(error));
      running.current = false;
      return;
    }
    // The session is open: this screen has nothing more to write, whatever Enter follows.
    await onDone();
  }

  return (
    <main className="start">
      <section className="start-card">
        <BrandMark session={session} />
        <h1>Abrir caixa</h1>
        <p className="hint">Operador: {operator.name}</p>
        <form className="stack" onSubmit={(event) => void submit(event)}>
          <label>
            Fundo de troco (R$)
            <input
              className="money"
              name="fundo"
              inputMode="decimal"
              autoComplete="off"
              placeholder="0,00"
              autoFocus
              aria-describedby="fundo-leitura"
              value={typed}
              onChange={(event) => setTyped(event.target.value)}
            />
          </label>
          <output id="fundo-leitura" className="hint" htmlFor="fundo">
            {floatReading(typed)}
          </output>
        </form>
        {message !== null && (
          <p className="notice danger" role="alert">
            {message}
          </p>
        )}
        <p className="hint">
          <kbd>Enter</kbd> abre o caixa · <kbd>Esc</kbd> troca de operador
        </p>
      </section>
    </main>
  );
}
