// The sale screen's dialogs: the one open dialog (a union, one variant per dialog)
// and the view that draws every dialog but payment and the print question.
import type { ReactNode } from "react";
import type { LocalDb } from "../../data/localDb";
import { type CustomerBenefit } from "../../records/customerBenefit";
import type { ProductInfo } from "../../records/catalogProduct";
import type { HeldSale } from "../../domain/heldSales";
import { serialsInSale } from "../../domain/keymap";
import { formatBRL } from "../../domain/money";
import { isMeasuredUnit, type DiscountTarget, type ItemInput, type Sale } from "../../domain/sale";
import type { NfceResult } from "../../records/cloudRecords";
import { ModalFrame } from "../components/ModalFrame";
import { ListMenu } from "../components/ListMenu";
import { DiscountRecheckDialog } from "../DiscountRecheckDialog";
import { ImeiDialog } from "../ImeiDialog";
import { NoStockDialog } from "../NoStockDialog";
import { PriceCheck } from "../PriceCheck";
import { UnknownCodeDialog } from "../UnknownCodeDialog";
import { ValuePrompt } from "../ValuePrompt";
import type { CashMenuDialog } from "./cashMenuContext";

export type Product = ProductInfo;

/** The open dialog: one at most. */
export type SaleDialog =
  | { kind: "preco" }
  | { kind: "quantidade" }
  | { kind: "recheck"; sale: Sale; targets: DiscountTarget[]; limit: number }
  | { kind: "peso"; product: Product; notice: string | null }
  | { kind: "pesando"; product: Product }
  | { kind: "naoEncontrado"; code: string; enterAntes: boolean }
  | { kind: "variacoes"; product: Product; variants: Product[]; quantity: number | null }
  | { kind: "serie"; product: Product }
  | { kind: "semEstoque"; product: Product; saldo: number; lancar: ItemInput }
  | { kind: "pagamento" }
  | { kind: "imprimir"; record: Sale; nfce: NfceResult | null }
  // The sale actions' dialogs (drawn by ActionDialogView).
  | { kind: "ajuda" }
  | { kind: "busca" }
  | { kind: "desconto" }
  | { kind: "cliente" }
  | { kind: "beneficio"; nome: string; benefits: CustomerBenefit[]; saldo: string | null }
  | { kind: "vendedor" }
  | { kind: "cancelarItem"; lineId: string }
  | { kind: "cancelarVenda" }
  | { kind: "espera"; guardadas: HeldSale[]; ilegiveis: string[] }
  | { kind: "comanda"; numero: number | null }
  // The cash menu's dialogs.
  | CashMenuDialog;

export interface DialogViewProps {
  dialog: SaleDialog;
  db: LocalDb;
  sale: Sale;
  priceCheckText: string;
  canRegister: boolean;
  onClose: () => void;
  onLookUpPrice: (code: string) => void;
  onQuantity: (value: number) => string | null;
  onRecheckAuthorized: (dialog: Extract<SaleDialog, { kind: "recheck" }>, authoriser: { id: string; name: string }) => null;
  onRecheckRemove: (dialog: Extract<SaleDialog, { kind: "recheck" }>) => null;
  onWeight: (product: Product, value: number) => string | null;
  onNotFoundRegistered: (code: string) => void;
  onManual: (item: { name: string; priceCents: number }) => void;
  onVariant: (variant: Product, quantity: number | null) => void;
  onSerial: (product: Product, serial: string) => null;
  onNoStockAuthorized: (dialog: Extract<SaleDialog, { kind: "semEstoque" }>, authoriser: { id: string; name: string }) => null;
}

export function DialogView(props: DialogViewProps) {
  const { dialog, db, sale, onClose } = props;
  let title: string;
  let body: ReactNode;
  switch (dialog.kind) {
    case "preco":
      title = "Consultar preço";
      body = <PriceCheck result={props.priceCheckText} onLookup={props.onLookUpPrice} />;
      break;
    case "quantidade": {
      const line = sale.lines.find((l) => l.lineId === sale.selected);
      if (!line) return null;
      title = "Quantidade · " + line.name;
      body = (
        <ValuePrompt
          label={isMeasuredUnit(line.unit) ? "Peso (kg)" : "Quantidade"}
          initial={String(line.quantity).replace(".", ",")}
          onConfirm={props.onQuantity}
        />
      );
      break;
    }
    case "recheck":
      title = "Desconto acima do limite";
      body = (
        <DiscountRecheckDialog
          db={db}
          sale={dialog.sale}
          targets={dialog.targets}
          limit={dialog.limit}
          onAuthorized={(authoriser) => props.onRecheckAuthorized(dialog, authoriser)}
          onRemove={() => props.onRecheckRemove(dialog)}
        />
      );
      break;
    case "peso":
      title = "Peso · " + dialog.product.name;
      body = (
        <>
          {dialog.notice && <p className="notice">{dialog.notice}</p>}
          <ValuePrompt label="Peso (kg)" onConfirm={(value) => props.onWeight(dialog.product, value)} />
        </>
      );
      break;
    case "pesando":
      title = "Pesando · " + dialog.product.name;
      body = (
        <>
          <p role="status">Lendo a balança… aguarde o peso estabilizar.</p>
          <p className="hint">Esc cancela e volta para a venda</p>
        </>
      );
      break;
    case "naoEncontrado":
      title = "Produto não encontrado";
      body = (
        <UnknownCodeDialog
          db={db}
          code={dialog.code}
          canRegister={props.canRegister}
          escolherJa={dialog.enterAntes}
          onRegistered={props.onNotFoundRegistered}
          onManual={props.onManual}
        />
      );
      break;
    case "variacoes":
      title = dialog.product.name + ": escolha a variação";
      body = (
        <>
          <ListMenu
            label="Variações"
            items={dialog.variants.map((v) => ({ id: v.id, label: v.variantLabel || v.name, hint: formatBRL(v.priceCents) }))}
            onSelect={(id) => {
              const variant = dialog.variants.find((v) => v.id === id);
              if (variant) props.onVariant(variant, dialog.quantity);
            }}
          />
          <p className="hint">Setas escolhem · Enter lança · Esc volta</p>
        </>
      );
      break;
    case "serie":
      title = "IMEI do aparelho";
      body = <ImeiDialog db={db} product={dialog.product} inSale={serialsInSale(sale)} onConfirm={(s) => props.onSerial(dialog.product, s)} />;
      break;
    case "semEstoque":
      title = "Produto sem estoque";
      body = (
        <NoStockDialog
          db={db}
          productName={dialog.product.name}
          saldo={dialog.saldo}
          onConfirm={(authoriser) => props.onNoStockAuthorized(dialog, authoriser)}
        />
      );
      break;
    default:
      // Payment, the print question and dialogs with their own view are drawn by the screen.
      return null;
  }
  return (
    <ModalFrame title={title} onClose={onClose}>
      {body}
    </ModalFrame>
  );
}
