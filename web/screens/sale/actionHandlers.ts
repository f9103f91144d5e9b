// What the sale screen does with the results of its action dialogs: discounts with
// their authorisation audit, the customer and their benefits, the seller, item and
// sale cancellation, held sales and comandas. The sale changes on the kept
// reference at once; audit events are written apart and not awaited.
import { useCallback, type MutableRefObject } from "react";
import type { LocalDb } from "../../data/localDb";
import { buildKitchenTicket } from "../../devices/printing/kitchenTicket";
import { applyBenefit, customerLabel, saleWithBenefit } from "../../domain/benefits";
import { type CustomerBenefit } from "../../records/customerBenefit";
import type { ProductInfo } from "../../records/catalogProduct";
import { customerBenefitsOffer } from "../../domain/customerBenefitsOffer";
import { HoldError, holdSale, listHeldSales, resumeHeldSale } from "../../domain/heldSales";
import { saleErrorText } from "../../domain/messages";
import { formatBRL } from "../../domain/money";
import type { Operator } from "../../records/operators";
import {
  cancelLine,
  discountAuthorizedAuditStatement,
  itemCancelAuditStatement,
  newSale,
  SaleError,
  saleTotalCents,
  setLineDiscount,
  setSaleDiscount,
  type Discount,
  type DiscountTarget,
  type Sale,
  type SaleCancellation,
  type SaleCustomer,
} from "../../domain/sale";
import { withSaleCustomer } from "../../domain/saleCustomer";
import type { Seller } from "../../domain/sellers";
import type { ToneName } from "../../devices/tones";
import { errorText } from "../../shell/errorText";
import { comandaSteps } from "../comandaSteps";
import type { DialogAnswer } from "../components/dialogAction";
import type { ActionDialogHandlers } from "./ActionDialogs";
import type { SaleDialog } from "./SaleDialogs";
import type { SaleDevices } from "./saleDevices";
import type { SaleSession } from "./saleSession";
import { newId } from "../../data/ids";
import { cancelSale } from "../../checkout/cancelSale";

export interface ActionHandlerContext {
  db: LocalDb;
  sessionRef: MutableRefObject<SaleSession>;
  devicesRef: MutableRefObject<SaleDevices>;
  saleRef: MutableRefObject<Sale | null>;
  dialogRef: MutableRefObject<SaleDialog | null>;
  /** Settles when every change kept so far is in kv. */
  saving: MutableRefObject<Promise<void>>;
  updateSale(change: (sale: Sale) => Sale): boolean;
  commitSale(next: Sale): void;
  say(text: string, tone?: ToneName): void;
  openDialog(next: SaleDialog): void;
  closeDialog(): void;
  focusCodeField(): void;
  addProduct(product: ProductInfo, quantity: number | null): Promise<string | null>;
  runAction(action: string): void;
}

export interface ActionHandlers extends ActionDialogHandlers {
  /**
   * Opens the benefits picker for the customer when there is something to offer
   * (`menu`: the cash menu asks, so a loyalty programme opens it even empty).
   * Answers whether it opened.
   */
  offerBenefits(customerId: string, menu?: boolean): Promise<boolean>;
}

/** Writes an audit statement by itself, not awaited: a failure does not undo the change it records. */
function writeApart(db: LocalDb, statement: Parameters<LocalDb["batch"]>[0][number]): void {
  void db.batch([statement]).catch(() => undefined);
}

export function useActionHandlers(ctx: ActionHandlerContext): ActionHandlers {
  const { db, sessionRef, devicesRef, saleRef, dialogRef, saving, updateSale, commitSale, say, openDialog, closeDialog, focusCodeField } = ctx;
  const now = useCallback(() => devicesRef.current.now().getTime(), [devicesRef]);
  const ids = useCallback(() => ({ terminalId: sessionRef.current.terminalId, storeId: sessionRef.current.storeId }), [sessionRef]);

  const offerBenefits = useCallback(
    async (customerId: string, menu = false): Promise<boolean> => {
      const current = saleRef.current;
      if (!current || current.beneficio != null || current.fidelidade?.resgate != null) return false;
      const fidelidade = sessionRef.current.fidelidade ?? null;
      const held = await listHeldSales(db);
      const offer = await customerBenefitsOffer(
        db,
        customerId,
        fidelidade,
        current,
        now(),
        held.map((h) => h.sale),
      );
      if (!offer) return false;
      if (offer.benefits.length === 0 && !(menu && fidelidade)) return false;
      // Another dialog opened meanwhile keeps its place.
      if (dialogRef.current !== null) return false;
      openDialog({ kind: "beneficio", nome: offer.customer.name, benefits: offer.benefits, saldo: offer.balanceText });
      return true;
    },
    [db, dialogRef, now, openDialog, saleRef, sessionRef],
  );

  return {
    offerBenefits,

    runAction(action: string) {
      closeDialog();
      ctx.runAction(action);
    },

    pickProduct(product: ProductInfo) {
      closeDialog();
      void ctx.addProduct(product, null).catch((error: unknown) => say(errorText(error), "erro"));
    },

    applyDiscountChoice(target: DiscountTarget, discount: Discount, authoriser: Operator | null): DialogAnswer {
      const current = saleRef.current;
      if (!current) return saleErrorText("venda-vazia");
      let changed: Sale;
      try {
        changed = target.kind === "venda" ? setSaleDiscount(current, discount) : setLineDiscount(current, target.lineId, discount);
      } catch (error) {
        if (error instanceof SaleError) return saleErrorText(error.code);
        throw error;
      }
      if (!updateSale(() => changed)) return null;
      if (authoriser) {
        const authorization = {
          sale: current,
          target,
          discount,
          operatorId: sessionRef.current.operator?.id ?? "",
          authorizerId: authoriser.id,
          at: now(),
        };
        writeApart(db, discountAuthorizedAuditStatement(authorization, ids()));
      }
      closeDialog();
      say(discount.value === 0 ? "Desconto removido" : "Desconto aplicado" + (authoriser ? ` (autorizado por ${authoriser.name})` : ""), "sucesso");
      return null;
    },

    setSaleCustomer(customer: SaleCustomer | null): DialogAnswer {
      const current = saleRef.current;
      if (!current) return saleErrorText("venda-vazia");
      const answer = withSaleCustomer(current, customer);
      if (!answer.ok) return answer.motivo;
      if (!updateSale(() => answer.sale)) return null;
      closeDialog();
      say(customer ? "Cliente: " + customerLabel(customer) : "Cliente tirado da venda");
      focusCodeField();
      if (customer?.id) void offerBenefits(customer.id).catch((error: unknown) => say(errorText(error), "erro"));
      return null;
    },

    canUseBenefit(benefit: CustomerBenefit): boolean {
      const current = saleRef.current;
      return current !== null && applyBenefit(benefit, current, now()).ok;
    },

    useBenefit(benefit: CustomerBenefit): DialogAnswer {
      const current = saleRef.current;
      if (!current) return saleErrorText("venda-vazia");
      const used = saleWithBenefit(benefit, current, now(), sessionRef.current.fidelidade ?? null);
      if (!used.ok) return used.motivo;
      if (!updateSale(() => used.sale)) return null;
      closeDialog();
      say(used.message, "sucesso");
      return null;
    },

    pickSeller(seller: Seller | null) {
      closeDialog();
      if (updateSale((s) => ({ ...s, seller: seller ? { id: seller.id, name: seller.name } : null }))) {
        say(seller ? "Vendedor: " + seller.name : "Vendedor tirado da venda");
      }
      focusCodeField();
    },

    cancelItem(lineId: string, reason: string, authoriser: Operator): DialogAnswer {
      const before = saleRef.current;
      const line = before?.lines.find((l) => l.lineId === lineId);
      if (before && line) {
        const cancellation: SaleCancellation = { reason, by: sessionRef.current.operator?.id ?? "", authorizedBy: authoriser.id, at: now() };
        if (updateSale((s) => cancelLine(s, lineId, cancellation))) {
          writeApart(db, itemCancelAuditStatement(before, line, cancellation, ids()));
          say("Item cancelado: " + line.name, "sucesso");
        }
      }
      closeDialog();
      return null;
    },

    async cancelSale(reason: string, authoriser: Operator): Promise<DialogAnswer> {
      // What is in kv is the sale being cancelled before the cancellation replaces it.
      await saving.current;
      const current = saleRef.current;
      if (!current) return saleErrorText("venda-vazia");
      const cancellation: SaleCancellation = { reason, by: sessionRef.current.operator?.id ?? "", authorizedBy: authoriser.id, at: now() };
      const fresh = newSale(newId());
      try {
        const { tef } = await cancelSale({ db, openTef: devicesRef.current.openTef, now }, { sale: current, cancellation, ids: ids(), next: fresh });
        void tef.catch((error: unknown) => console.error("acerto do TEF da venda cancelada falhou:", errorText(error)));
      } catch (error) {
        if (error instanceof SaleError) return saleErrorText(error.code);
        throw error;
      }
      commitSale(fresh);
      closeDialog();
      say("Venda cancelada", "sucesso");
      return null;
    },

    async hold(label: string): Promise<DialogAnswer> {
      await saving.current;
      const current = saleRef.current;
      if (!current) return saleErrorText("venda-vazia");
      const total = saleTotalCents(current);
      let fresh: Sale;
      try {
        const at = now();
        fresh = await holdSale(db, current, { label, operatorId: sessionRef.current.operator?.id ?? null, at, id: newId(at), nextSaleId: newId(at) });
      } catch (error) {
        if (error instanceof HoldError) return error.message;
        throw error;
      }
      commitSale(fresh);
      closeDialog();
      say(`Venda de ${formatBRL(total)} em espera: F8 retoma`, "sucesso");
      return null;
    },

    async resume(id: string): Promise<DialogAnswer> {
      await saving.current;
      const current = saleRef.current;
      if (!current) return saleErrorText("venda-vazia");
      let resumed: Sale;
      try {
        resumed = await resumeHeldSale(db, id, current);
      } catch (error) {
        if (error instanceof HoldError) return error.message;
        throw error;
      }
      updateSale(() => resumed);
      closeDialog();
      say("Venda retomada", "sucesso");
      return null;
    },

    comandaSteps() {
      const session = sessionRef.current;
      const printer = session.printer;
      return comandaSteps({
        modo: session.comandaModo ?? "caixa",
        db,
        cloud: { db, fetch: devicesRef.current.fetch },
        sale: saleRef.current ?? newSale(newId()),
        operatorId: session.operator?.id ?? "",
        operatorName: session.operator?.name ?? null,
        terminalId: session.terminalId,
        storeId: session.storeId,
        taxaServicoPct: session.taxaServicoPct ?? 0,
        imprimePedidos: session.imprimePedidos === true,
        printKitchen: printer ? (order) => devicesRef.current.sendToPrinter(printer, buildKitchenTicket(order, printer.largura)) : undefined,
        onDone: (sale, text) => {
          updateSale(() => sale);
          closeDialog();
          say(text, "sucesso");
        },
        onNotice: (text) => say(text, "erro"),
        now,
      });
    },
  };
}
