// What the sale screen does with the results of its action dialogs: discounts with
// their authorisation audit, the customer and their benefits, the seller, item and
// sale cancellation, held sales and comandas. The sale changes on the kept
// reference at once; audit events are written apart and not awaited.
import type { LocalDb } from "../../data/localDb";
import { buildKitchenTicket } from "../../devices/printing/kitchenTicket";
import { applyBenefit, saleWithBenefit } from "../../domain/benefits";
import { type CustomerBenefit } from "../../records/customerBenefit";
import type { ProductInfo } from "../../records/catalogProduct";
import { HoldError, holdSale, resumeHeldSale } from "../../domain/heldSales";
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
} from "../../domain/sale";
import type { Seller } from "../../domain/sellers";
import { errorText } from "../../shell/errorText";
import { comandaSteps } from "../comandaSteps";
import type { DialogAnswer } from "../components/dialogAction";
import type { ActionDialogHandlers } from "./ActionDialogs";
import type { SaleController } from "./saleController";
import { newId } from "../../data/ids";
import { cancelSale } from "../../checkout/cancelSale";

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

/** The action dialogs' handlers on the screen; `runAction` runs another action of its table. */
export function actionHandlers(controller: SaleController, runAction: (action: string) => void): ActionHandlers {
  const { db, updateSale, commitSale, say, closeDialog, focusCodeField } = controller;
  const now = () => controller.devices.now().getTime();
  const ids = () => ({ terminalId: controller.session.terminalId, storeId: controller.session.storeId });

  return {
    offerBenefits: controller.offerBenefits,

    runAction(action: string) {
      closeDialog();
      runAction(action);
    },

    pickProduct(product: ProductInfo) {
      closeDialog();
      void controller.addProduct(product, null).catch((error: unknown) => say(errorText(error), "erro"));
    },

    applyDiscountChoice(target: DiscountTarget, discount: Discount, authoriser: Operator | null): DialogAnswer {
      const current = controller.sale;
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
          operatorId: controller.session.operator?.id ?? "",
          authorizerId: authoriser.id,
          at: now(),
        };
        writeApart(db, discountAuthorizedAuditStatement(authorization, ids()));
      }
      closeDialog();
      say(discount.value === 0 ? "Desconto removido" : "Desconto aplicado" + (authoriser ? ` (autorizado por ${authoriser.name})` : ""), "sucesso");
      return null;
    },

    setSaleCustomer: controller.pickCustomer,

    canUseBenefit(benefit: CustomerBenefit): boolean {
      const current = controller.sale;
      return current !== null && applyBenefit(benefit, current, now()).ok;
    },

    useBenefit(benefit: CustomerBenefit): DialogAnswer {
      const current = controller.sale;
      if (!current) return saleErrorText("venda-vazia");
      const used = saleWithBenefit(benefit, current, now(), controller.session.fidelidade ?? null);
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
      const before = controller.sale;
      const line = before?.lines.find((l) => l.lineId === lineId);
      if (before && line) {
        const cancellation: SaleCancellation = { reason, by: controller.session.operator?.id ?? "", authorizedBy: authoriser.id, at: now() };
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
      await controller.saving;
      const current = controller.sale;
      if (!current) return saleErrorText("venda-vazia");
      const cancellation: SaleCancellation = { reason, by: controller.session.operator?.id ?? "", authorizedBy: authoriser.id, at: now() };
      const fresh = newSale(newId());
      try {
        const { tef } = await cancelSale({ db, openTef: controller.devices.openTef, now }, { sale: current, cancellation, ids: ids(), next: fresh });
        void tef.catch((error: unknown) => console.error("acerto do TEF da venda cancelada falhou:", errorText(error)));
      } catch (error) {
        if (error instanceof SaleError) return saleErrorText(error.code);
        throw error;
      }
      void commitSale(fresh);
      closeDialog();
      say("Venda cancelada", "sucesso");
      return null;
    },

    async hold(label: string): Promise<DialogAnswer> {
      await controller.saving;
      const current = controller.sale;
      if (!current) return saleErrorText("venda-vazia");
      const total = saleTotalCents(current);
      let fresh: Sale;
      try {
        const at = now();
        fresh = await holdSale(db, current, { label, operatorId: controller.session.operator?.id ?? null, at, id: newId(at), nextSaleId: newId(at) });
      } catch (error) {
        if (error instanceof HoldError) return error.message;
        throw error;
      }
      void commitSale(fresh);
      closeDialog();
      say(`Venda de ${formatBRL(total)} em espera: F8 retoma`, "sucesso");
      return null;
    },

    async resume(id: string): Promise<DialogAnswer> {
      await controller.saving;
      const current = controller.sale;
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
      const session = controller.session;
      const printer = session.printer;
      return comandaSteps({
        modo: session.comandaModo ?? "caixa",
        db,
        cloud: { db, fetch: controller.devices.fetch },
        sale: controller.sale ?? newSale(newId()),
        operatorId: session.operator?.id ?? "",
        operatorName: session.operator?.name ?? null,
        terminalId: session.terminalId,
        storeId: session.storeId,
        taxaServicoPct: session.taxaServicoPct ?? 0,
        imprimePedidos: session.imprimePedidos === true,
        printKitchen: printer ? (order) => controller.devices.sendToPrinter(printer, buildKitchenTicket(order, printer.largura)) : undefined,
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
