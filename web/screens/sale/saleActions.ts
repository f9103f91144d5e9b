// The sale screen's actions: one entry per action of the key map's catalogue. The
// action bar, the window's key handler and the shortcut map run only the actions
// this table holds. An action that opens no dialog gives the focus back to the
// code field.
import type { LocalDb } from "../../data/localDb";
import { drawerPulseJob } from "../../devices/printing/fixedJobs";
import { readHeldSales } from "../../domain/heldSales";
import { activeLines, type Sale } from "../../domain/sale";
import type { ToneName } from "../../devices/tones";
import { errorText } from "../../shell/errorText";
import type { SaleDialog } from "./SaleDialogs";
import type { SaleSession } from "./saleSession";

export interface SaleAction {
  run(): void;
}

export const NO_OPERATOR_TEXT = "Nenhum operador no caixa";

/** What the actions reach of the screen. */
export interface SaleActionContext {
  db: LocalDb;
  /** The latest sale and session. */
  sale(): Sale | null;
  session(): SaleSession;
  codeField: { readonly current: HTMLInputElement | null };
  say(text: string, tone?: ToneName): void;
  setMessage(text: string): void;
  openDialog(next: SaleDialog): void;
  focusCodeField(): void;
  setPriceCheckText(text: string): void;
  printJob(job: Uint8Array, successText: string | null): Promise<boolean>;
  /** Opens the cash menu. */
  openMenu(): void;
}

export function saleActions(ctx: SaleActionContext): Record<string, SaleAction> {
  const { db, sale, session, codeField, say, setMessage, openDialog, focusCodeField, setPriceCheckText } = ctx;

  /** Says why the action cannot run (and gives the focus back) when `reason` is a text. */
  const refuse = (reason: string | null, tone?: ToneName): boolean => {
    if (reason === null) return false;
    say(reason, tone);
    focusCodeField();
    return true;
  };
  const noOperator = () => (session().operator ? null : NO_OPERATOR_TEXT);

  const actions: Record<string, SaleAction> = {
    ajuda: { run: () => openDialog({ kind: "ajuda" }) },
    buscar: { run: () => openDialog({ kind: "busca" }) },
    quantidade: {
      run: () => {
        const current = sale();
        if (!current?.selected || !current.lines.some((l) => l.lineId === current.selected)) {
          refuse("Nenhum item para alterar a quantidade");
          return;
        }
        openDialog({ kind: "quantidade" });
      },
    },
    desconto: {
      run: () => {
        if (refuse(noOperator())) return;
        if (refuse((sale()?.lines ?? []).length === 0 ? "Lance um item antes de dar desconto" : null)) return;
        openDialog({ kind: "desconto" });
      },
    },
    cliente: {
      run: () => {
        // The customer dialog registers and authorises as the operator at the register.
        if (refuse(noOperator())) return;
        openDialog({ kind: "cliente" });
      },
    },
    vendedor: { run: () => openDialog({ kind: "vendedor" }) },
    cancelarItem: {
      run: () => {
        if (refuse(noOperator())) return;
        const current = sale();
        const line = current?.lines.find((l) => l.lineId === current.selected);
        if (refuse(line ? null : "Selecione um item com as setas para cancelar")) return;
        if (refuse(line!.cancelled ? "Este item já está cancelado" : null)) return;
        openDialog({ kind: "cancelarItem", lineId: line!.lineId });
      },
    },
    consultarPreco: {
      run: () => {
        setPriceCheckText("");
        openDialog({ kind: "preco" });
      },
    },
    suspender: {
      run: () => {
        if (refuse(noOperator())) return;
        readHeldSales(db).then(
          ({ sales, unreadable }) => openDialog({ kind: "espera", guardadas: sales, ilegiveis: unreadable.map((u) => u.label) }),
          (error: unknown) => refuse(errorText(error), "erro"),
        );
      },
    },
    pagamento: {
      run: () => {
        const current = sale();
        if (refuse(!current || activeLines(current).length === 0 ? "Lance um item antes de pagar" : null, "erro")) return;
        openDialog({ kind: "pagamento" });
      },
    },
    comanda: {
      run: () => {
        if (refuse(noOperator())) return;
        const payments = sale()?.payments ?? [];
        if (refuse(payments.length > 0 ? "Venda com pagamento lançado: finalize ou tire os pagamentos (F9)" : null)) return;
        openDialog({ kind: "comanda", numero: null });
      },
    },
    gaveta: {
      run: () => {
        void ctx.printJob(drawerPulseJob(), "Gaveta aberta");
        focusCodeField();
      },
    },
    voltar: {
      run: () => {
        if (codeField.current) codeField.current.value = "";
        setMessage("");
        focusCodeField();
      },
    },
    cancelarVenda: {
      run: () => {
        if (refuse(noOperator())) return;
        if (refuse((sale()?.lines ?? []).length === 0 ? "Não há venda para cancelar" : null)) return;
        openDialog({ kind: "cancelarVenda" });
      },
    },
  };
  actions.menu = { run: ctx.openMenu };
  return actions;
}
