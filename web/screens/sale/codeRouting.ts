// The one routine every code goes through, whatever reader it came from: `routeCode`
// decides where it goes (a sale line, the open dialog, a customer, a comanda, a
// notice), and this carries it out on the screen. A code typed into a field leaves
// it with the code's first change on screen (see `ScreenOperations`).
import { useCallback, useRef, type MutableRefObject } from "react";
import type { LocalDb } from "../../data/localDb";
import { customerById } from "../../data/customerStore";
import type { ScannedCode } from "../../devices/wedge";
import { parseComandaNumber } from "../../domain/comandas";
import { customerByLoyaltyCode } from "../../domain/customers";
import { parseQuantityPrefix } from "../../domain/sale";
import type { SaleCustomer } from "../../domain/sale";
import { errorText } from "../../shell/errorText";
import type { DialogAnswer } from "../components/dialogAction";
import type { CodesInFlight } from "./codesInFlight";
import { RETURN_EVENT, VALE_EVENT } from "../scannedCodeEvents";
import type { ProductChain } from "./productChain";
import { removeTypedCode, textWithoutCode, type RouteScannedCode, type TypedCode } from "./readers";
import { keepsDialog, routeCode } from "./routeCode";
import { NO_OPERATOR_TEXT } from "./saleActions";
import type { SaleDevices } from "./saleDevices";
import type { SaleSession } from "./saleSession";
import type { ScreenOperations } from "./screenOperations";

/** The code field's prefix text read as a quantity (e.g. "3*"), or null. */
function prefixQuantity(text: string): number | null {
  const prefix = parseQuantityPrefix(text.trim());
  return prefix !== null && prefix.code === "" ? prefix.quantity : null;
}

export interface CodeRoutingInput {
  db: LocalDb;
  sessionRef: MutableRefObject<SaleSession>;
  devicesRef: MutableRefObject<SaleDevices>;
  screen: ScreenOperations;
  chain: Pick<ProductChain, "registerCode" | "lookUpPrice">;
  /** Set once the Z closed the cash: codes are ignored. */
  zClosed: MutableRefObject<boolean>;
  /** A code read while the hardware test is open joins its readings. */
  addScannedReading(code: ScannedCode): void;
  /**
   * Puts a customer on the sale as picking it with F5 does ("Cliente: …" and the
   * benefits offer): null, or the refusal's text. Set once the actions are wired.
   */
  pickCustomer: MutableRefObject<PickCustomer | null>;
  /** Every code routed counts as on its way to the sale until its routing ends. */
  codes: CodesInFlight;
}

export type PickCustomer = (customer: SaleCustomer) => DialogAnswer | Promise<DialogAnswer>;

/** The routing, as a reference the readers call: always the latest routine. */
export function useCodeRouting({
  db,
  sessionRef,
  devicesRef,
  screen,
  chain,
  zClosed,
  addScannedReading,
  pickCustomer,
  codes,
}: CodeRoutingInput): MutableRefObject<RouteScannedCode> {
  const {
    saleRef,
    dialogRef,
    dialogBox,
    codeField,
    fieldsToEmpty,
    emptyCodeFields,
    closeDialog,
    openDialog,
    say,
    clearMessage,
    signalFeedback,
    updateSale,
    focusCodeField,
  } = screen;
  const { registerCode, lookUpPrice } = chain;

  /** Puts a scanned code into the open dialog's own code input and submits its form. */
  const feedDialogInput = useCallback(
    (selector: string, code: string) => {
      const input = dialogBox.current?.querySelector<HTMLInputElement>(selector);
      if (!input) return;
      input.value = code;
      input.form?.requestSubmit();
    },
    [dialogBox],
  );

  const routeScannedCode = useCallback(
    async (scanned: ScannedCode, typed?: TypedCode): Promise<void> => {
      if (zClosed.current || saleRef.current === null) {
        if (typed) removeTypedCode(typed);
        // The sale in progress is still being read: a code now would start another one.
        if (!zClosed.current) signalFeedback("erro");
        return;
      }
      const route = routeCode(scanned.code, {
        zClosed: zClosed.current,
        dialog: dialogRef.current?.kind ?? null,
        operatorPresent: sessionRef.current.operator !== null,
        today: devicesRef.current.now(),
      });
      // A code that stays in its dialog (or goes into its input) leaves its field at once;
      // any other leaves it, and the code field is emptied, with its first change on screen.
      if (typed && keepsDialog(route)) removeTypedCode(typed);
      const field = codeField.current;
      const fieldText = field?.value ?? "";
      if (!keepsDialog(route)) {
        fieldsToEmpty.current.push(() => {
          if (typed && typed.field !== field) removeTypedCode(typed);
          // Keys typed after the code (the next one of a burst) stay.
          if (field) field.value = field.value.startsWith(fieldText) ? field.value.slice(fieldText.length) : "";
          // A code for the sale is a new action: the last one's message goes with the field's text.
          clearMessage();
        });
      }
      try {
        if (!keepsDialog(route)) {
          if (dialogRef.current !== null) closeDialog();
        }
        switch (route.kind) {
          case "ignorar":
            return;
          case "leituraHardware":
            addScannedReading(scanned);
            signalFeedback("sucesso");
            return;
          case "consultarPreco":
            await lookUpPrice(route.code);
            return;
          case "imei":
            feedDialogInput('input[name="serial"]', route.code);
            return;
          case "etiqueta":
            feedDialogInput('input[name="etq-codigo"]', route.code);
            return;
          case "cupomParaTroca":
            window.dispatchEvent(new CustomEvent(RETURN_EVENT, { detail: route.code }));
            return;
          case "abrirTroca":
            openDialog({ kind: "troca", codigo: route.code });
            return;
          case "cupomAviso":
            say(route.message);
            return;
          case "vale":
            window.dispatchEvent(new CustomEvent(VALE_EVENT, { detail: route.code }));
            return;
        }
        const quantity = field ? prefixQuantity(typed?.field === field ? textWithoutCode(typed) : fieldText) : null;
        switch (route.kind) {
          case "nfce":
            say(route.message, "sucesso");
            break;
          case "vencido":
            say(route.message, "erro");
            break;
          case "gs1": {
            const before = new Set((saleRef.current?.lines ?? []).map((l) => l.lineId));
            const line = await registerCode(route.gs1.code, { valid: true, quantity: route.gs1.pesoKg ?? quantity });
            const { lote, validade } = route.gs1;
            if (line !== null && (lote || validade)) {
              const target = saleRef.current?.lines.find((l) => l.lineId === line);
              // A merge into a line that already has its lot keeps that lot.
              if (target && (!before.has(line) || !target.lote)) {
                updateSale((s) => ({
                  ...s,
                  lines: s.lines.map((l) => (l.lineId === line ? { ...l, ...(lote ? { lote } : {}), ...(validade ? { validade } : {}) } : l)),
                }));
              }
            }
            break;
          }
          case "produto":
            await registerCode(route.code, { valid: route.valid, quantity });
            break;
          case "indicacao":
            await takeReferral(route.value);
            break;
          case "cliente": {
            const customer = await customerByLoyaltyCode(db, route.value);
            if (!customer) {
              say(`Cartão ${route.value.toUpperCase()} não encontrado: sincronize o caixa`, "erro");
              return;
            }
            // The same step as picking the customer with F5: its message and the benefits offer.
            const refusal = await pickCustomer.current?.({ id: customer.id, name: customer.name, document: customer.document ?? null });
            if (refusal) say(refusal, "erro");
            else signalFeedback("sucesso");
            return;
          }
          case "comanda": {
            const numero = parseComandaNumber(route.value);
            if (numero === null) say(`Comanda ${route.value} inválida`, "erro");
            else if (sessionRef.current.operator === null) say(NO_OPERATOR_TEXT);
            else if ((saleRef.current?.payments ?? []).length > 0) say("Venda com pagamento lançado: finalize ou tire os pagamentos (F9)");
            else openDialog({ kind: "comanda", numero });
            return;
          }
          case "outro":
            say(route.message, "sucesso");
            break;
        }
      } catch (error) {
        say(errorText(error), "erro");
      } finally {
        emptyCodeFields();
      }
      focusCodeField();

      async function takeReferral(value: string) {
        const code = value.trim().toUpperCase();
        if (!/^[2-9A-Z]{6}$/.test(code)) {
          say(`Código de indicação ${code} inválido`, "erro");
          return;
        }
        const current = saleRef.current;
        const customer = current?.customer?.id ? await customerById(db, current.customer.id) : null;
        if (customer && (customer as { referralCode?: string | null }).referralCode === code) {
          say("Autoindicação: o cliente não pode usar o próprio código", "erro");
          return;
        }
        if (!updateSale((s) => ({ ...s, indicacao: { code } }))) return;
        const noCustomer = !saleRef.current?.customer?.id;
        say(`Indicação ${code} registrada${noCustomer ? ": identifique ou cadastre o cliente novo (F5)" : ""}`, "sucesso");
      }
    },
    [
      addScannedReading,
      closeDialog,
      clearMessage,
      codeField,
      db,
      pickCustomer,
      devicesRef,
      dialogRef,
      emptyCodeFields,
      feedDialogInput,
      fieldsToEmpty,
      focusCodeField,
      lookUpPrice,
      openDialog,
      registerCode,
      say,
      saleRef,
      sessionRef,
      signalFeedback,
      updateSale,
      zClosed,
    ],
  );
  const trackedRoute: RouteScannedCode = (code, typed) => codes.track(routeScannedCode(code, typed));
  const routeRef = useRef(trackedRoute);
  routeRef.current = trackedRoute;
  return routeRef;
}
