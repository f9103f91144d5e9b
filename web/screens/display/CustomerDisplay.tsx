// The page of the window `cliente`: what the customer sees of the sale.
import { useEffect, useState } from "react";
import { formatBRL } from "../../domain/money";
import { QrSvg } from "../components/QrSvg";
import { mergeDisplayState, subscribeDisplay, type DisplayState } from "./displayChannel";

/** How many of the sale's last lines the display lists. */
export const DISPLAY_LINES = 8;

export function CustomerDisplay() {
  const [state, setState] = useState<DisplayState | null>(null);

  useEffect(() => subscribeDisplay((update) => setState((previous) => mergeDisplayState(previous, update))), []);

  const loja = state?.loja ? state.loja : "Varu";
  return (
    <main className="display">
      <header>
        <strong>{loja}</strong>
      </header>
      <DisplayBody state={state} />
    </main>
  );
}

function DisplayBody({ state }: { state: DisplayState | null }) {
  if (state?.pix) {
    return (
      <section className="display-pix">
        <p>Pague com PIX: aponte a câmera do banco</p>
        <QrSvg text={state.pix.brCode} size={320} label="QR do PIX" />
        <p className="display-total">{formatBRL(state.pix.valorCents)}</p>
      </section>
    );
  }
  if (state?.fim) {
    return (
      <section className="display-fim">
        <div>
          <p>Total {formatBRL(state.fim.totalCents)}</p>
          {state.fim.trocoCents > 0 && <p className="display-total">Troco {formatBRL(state.fim.trocoCents)}</p>}
          <p>Obrigado e volte sempre!</p>
        </div>
      </section>
    );
  }
  const itens = (state?.itens ?? []).slice(-DISPLAY_LINES);
  const descontoCents = state?.descontoCents ?? 0;
  return (
    <>
      <ul className="display-itens" aria-label="Itens">
        {itens.length === 0 ? (
          <li className="vazio">Caixa livre</li>
        ) : (
          itens.map((item) => (
            <li key={item.id} className={item.cancelado ? "cancelado" : undefined}>
              <span>
                {item.qtd} {item.nome}
              </span>
              <span>{item.cancelado ? "cancelado" : formatBRL(item.totalCents)}</span>
            </li>
          ))
        )}
      </ul>
      {descontoCents > 0 && <p>Descontos -{formatBRL(descontoCents)}</p>}
      <p className="display-total">
        <span>Total</span>
        <span>{formatBRL(state?.totalCents ?? 0)}</span>
      </p>
    </>
  );
}
