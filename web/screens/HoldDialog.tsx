// Puts the sale in progress on hold under a name, or, with the register free,
// lists the held sales to resume one.
import { useState, type FormEvent } from "react";
import { heldAgeText, type HeldSale } from "../domain/heldSales";
import { formatBRL } from "../domain/money";
import { DialogMessage } from "./components/DialogMessage";
import { ListMenu } from "./components/ListMenu";
import { useDialogAction, type DialogAnswer } from "./components/dialogAction";

export const holdDialogTitle = "Venda em espera";

export interface HoldDialogProps {
  /** The current sale has a line that is not cancelled. */
  temItens: boolean;
  /** The held sales, oldest first. */
  guardadas: readonly HeldSale[];
  /** Puts the current sale on hold; answers null when done or a text to show. */
  onHold: (label: string) => DialogAnswer | Promise<DialogAnswer>;
  /** Resumes a held sale; answers null when done or a text to show. */
  onResume: (id: string) => DialogAnswer | Promise<DialogAnswer>;
  /** The instant the ages are counted from (default: when the dialog is drawn). */
  now?: number;
  /** Labels of held sales whose stored sale could not be read (`readHeldSales`): named, never listed. */
  ilegiveis?: readonly string[];
}

export function HoldDialog({ temItens, guardadas, onHold, onResume, now = Date.now(), ilegiveis = [] }: HoldDialogProps) {
  const [message, setMessage] = useState<string | null>(null);
  const { runAndShow } = useDialogAction(setMessage);

  function hold(event: FormEvent<HTMLFormElement>) {
    event.preventDefault();
    const field = event.currentTarget.elements.namedItem("nome") as HTMLInputElement;
    void runAndShow(() => onHold(field.value));
  }

  return (
    <div className="hold-dialog">
      {temItens ? (
        <form onSubmit={hold}>
          <label>
            Nome para achar depois (opcional) <input name="nome" maxLength={40} placeholder="Ex.: Dona Maria, moço do boné" autoComplete="off" autoFocus />
          </label>
          <p className="hint">Enter põe a venda em espera e libera o caixa · F8 com o caixa livre retoma</p>
        </form>
      ) : guardadas.length > 0 ? (
        <ListMenu
          label="Vendas em espera"
          items={guardadas.map((held) => ({
            id: held.id,
            label: `${held.label} · ${held.itens} item(ns) · ${heldAgeText(held.heldAt, now)}`,
            aside: formatBRL(held.totalCents),
          }))}
          onSelect={(id) => void runAndShow(() => onResume(id))}
        />
      ) : (
        <p>Nenhuma venda em espera. Com itens na venda, F8 põe em espera.</p>
      )}
      {!temItens && ilegiveis.length > 0 && (
        <p className="notice warn">
          {ilegiveis.length === 1 ? "Uma venda em espera não pôde ser lida" : `${ilegiveis.length} vendas em espera não puderam ser lidas`}
          {": "}
          {ilegiveis.join(", ")}. Ela{ilegiveis.length === 1 ? " fica guardada" : "s ficam guardadas"}, sem retomar.
        </p>
      )}
      <DialogMessage text={message} />
    </div>
  );
}
