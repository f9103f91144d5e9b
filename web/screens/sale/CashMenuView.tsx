// The dialogs of the "Menu do caixa": the menu itself, sangria and suprimento,
// the blind count of the Z, the report (X or Z), returns, the hardware test and
// the labels. Each is drawn in the dialog frame; what they run comes from the
// sale screen through the props.
import type { LocalDb } from "../../data/localDb";
import type { CountedAmounts } from "../../domain/cash";
import type { Operator } from "../../records/operators";
import type { RemoteSalesLookup } from "../../domain/returns/lookup";
import type { ReturnableSale, SaleReturn } from "../../domain/returns";
import type { LabelPrinterSettings } from "../../devices/labels";
import { BLIND_COUNT_TITLE, BlindCountDialog } from "../BlindCountDialog";
import { CashMovementDialog, cashMovementDialogTitle } from "../CashMovementDialog";
import { ListMenu, menuKeyCaps } from "../components/ListMenu";
import { ModalFrame } from "../components/ModalFrame";
import { HARDWARE_TEST_TITLE, HardwareTestDialog, type HardwareReading } from "../HardwareTestDialog";
import { LabelsDialog } from "../LabelsDialog";
import { RETURNS_TITLE, ReturnsFlow, type ReturnsSession } from "../ReturnsFlow";
import { CASH_MENU_TITLE, cashMenuIds, type CashMenuEntry, type CashMenuId } from "./cashMenu";
import { leituraHint, type CashMenuDialog, type Leitura } from "./cashMenuContext";
import { CatalogProblems } from "./CatalogProblems";
import { ScrollingReport } from "./ScrollingReport";

export const LABELS_TITLE = "Imprimir etiquetas";

export interface CashMenuViewProps {
  dialog: CashMenuDialog;
  db: LocalDb;
  /** The menu's entries as they apply now. */
  entries: readonly CashMenuEntry[];
  onSelect: (id: CashMenuId) => void;
  onClose: () => void;
  /** After the report of a Z is closed: the root shows the cash opening. */
  onCashClosed: () => void;
  onMovement: (type: "sangria" | "suprimento", amountCents: number, reason: string) => Promise<string | null>;
  onCount: (counted: CountedAmounts) => Promise<string | null>;
  returns: {
    session: ReturnsSession;
    operator: Operator | null;
    onDone: (ret: SaleReturn, returnable: ReturnableSale) => Promise<string | null>;
    findRemoteSales?: RemoteSalesLookup;
  };
  hardware: {
    readings: readonly HardwareReading[];
    onTyped: (text: string) => void;
    onReadScale?: () => Promise<string>;
    onPrintTest?: () => Promise<string>;
  };
  labels: {
    settings: LabelPrinterSettings;
    onPrinted: (text: string) => void;
  };
}

/** The report's lines as on paper, scrolled by the keys, and where Esc goes. */
export function LeituraDialog({ leitura }: { leitura: Leitura }) {
  return (
    <div className="leitura">
      <ScrollingReport label="Relatório" text={leitura.lines.map((line) => line.text).join("\n")} />
      <p className="hint">{leituraHint(leitura)}</p>
    </div>
  );
}

/** Each entry's key cap, from the menu's fixed order: an entry keeps its key whichever entries apply. */
function withKeyCaps(entries: readonly CashMenuEntry[]) {
  return entries.map((entry) => ({ ...entry, hint: menuKeyCaps[cashMenuIds.indexOf(entry.id)] }));
}

/** Each dialog gets a frame of its own (keyed by its kind), so a new one takes the focus as it opens. */
export function CashMenuView(props: CashMenuViewProps) {
  const { dialog, db, onClose } = props;
  switch (dialog.kind) {
    case "menu":
      return (
        <ModalFrame key={dialog.kind} title={CASH_MENU_TITLE} onClose={onClose}>
          <ListMenu label={CASH_MENU_TITLE} items={withKeyCaps(props.entries)} pickByHint onSelect={(id) => props.onSelect(id as CashMenuId)} />
          <CatalogProblems db={db} />
        </ModalFrame>
      );
    case "movimento":
      return (
        <ModalFrame key={dialog.kind} title={cashMovementDialogTitle(dialog.type)} onClose={onClose}>
          <CashMovementDialog
            type={dialog.type}
            expectedCents={dialog.expectedCents}
            reasons={dialog.reasons}
            onConfirm={(amount, reason) => props.onMovement(dialog.type, amount, reason)}
          />
        </ModalFrame>
      );
    case "fechamento":
      return (
        <ModalFrame key={dialog.kind} title={BLIND_COUNT_TITLE} onClose={onClose}>
          <BlindCountDialog aviso={dialog.aviso} onConfirm={props.onCount} />
        </ModalFrame>
      );
    case "leitura": {
      const { leitura } = dialog;
      const close = leitura.closed
        ? () => {
            onClose();
            props.onCashClosed();
          }
        : onClose;
      return (
        <ModalFrame key={dialog.kind} title={leitura.title} onClose={close}>
          <LeituraDialog leitura={leitura} />
        </ModalFrame>
      );
    }
    case "troca": {
      const { operator } = props.returns;
      if (!operator) return null;
      return (
        <ModalFrame key={dialog.kind} title={RETURNS_TITLE} onClose={onClose}>
          <ReturnsFlow
            db={db}
            session={props.returns.session}
            operator={operator}
            onDone={props.returns.onDone}
            codigoInicial={dialog.codigo}
            findRemoteSales={props.returns.findRemoteSales}
          />
        </ModalFrame>
      );
    }
    case "hardware":
      return (
        <ModalFrame key={dialog.kind} title={HARDWARE_TEST_TITLE} onClose={onClose}>
          <HardwareTestDialog
            readings={props.hardware.readings}
            onTyped={props.hardware.onTyped}
            onReadScale={props.hardware.onReadScale}
            onPrintTest={props.hardware.onPrintTest}
          />
        </ModalFrame>
      );
    case "etiquetas":
      return (
        <ModalFrame key={dialog.kind} title={LABELS_TITLE} onClose={onClose}>
          <LabelsDialog db={db} settings={props.labels.settings} onPrinted={props.labels.onPrinted} />
        </ModalFrame>
      );
  }
}
