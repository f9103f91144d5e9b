// The sale screen's actions: one entry per action of the key map. The action bar and
// the window's key handler show and run only the actions this table holds.
import type { MutableRefObject, RefObject } from "react";
import { activeLines, type Sale } from "../../domain/sale";
import type { ToneName } from "../../domain/tones";
import type { SaleDialog } from "./SaleDialogs";

export interface SaleAction {
  run(): void;
}

/** What the actions reach of the screen. */
export interface SaleActionContext {
  saleRef: MutableRefObject<Sale | null>;
  codeField: RefObject<HTMLInputElement | null>;
  say(text: string, tone?: ToneName): void;
  setMessage(text: string): void;
  openDialog(next: SaleDialog): void;
  focusCodeField(): void;
  setPriceCheckText(text: string): void;
}

export function saleActions(ctx: SaleActionContext): Record<string, SaleAction> {
  const { saleRef, codeField, say, setMessage, openDialog, focusCodeField, setPriceCheckText } = ctx;
  return {
    pagamento: {
      run: () => {
        const current = saleRef.current;
        if (!current || activeLines(current).length === 0) {
          say("Lance um item antes de pagar", "erro");
          return;
        }
        openDialog({ kind: "pagamento" });
      },
    },
    quantidade: {
      run: () => {
        const current = saleRef.current;
        if (!current?.selected || !current.lines.some((l) => l.lineId === current.selected)) {
          say("Nenhum item para alterar a quantidade");
          focusCodeField();
          return;
        }
        openDialog({ kind: "quantidade" });
      },
    },
    consultarPreco: {
      run: () => {
        setPriceCheckText("");
        openDialog({ kind: "preco" });
      },
    },
    voltar: {
      run: () => {
        if (codeField.current) codeField.current.value = "";
        setMessage("");
        focusCodeField();
      },
    },
  };
}
