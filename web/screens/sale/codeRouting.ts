// The one routine every code goes through, whatever reader it came from: `routeCode`
// decides where it goes (a sale line, the open dialog, a customer, a comanda, a
// notice), and this carries it out on the screen. A code typed into a field leaves
// it with the code's first change on screen (see `SaleScreenState.drawWithCodeGone`).
import { customerById } from "../../data/customerStore";
import type { ScannedCode } from "../../devices/wedge";
import { parseComandaNumber } from "../../domain/comandas";
import { customerByLoyaltyCode } from "../../domain/customers";
import { parseQuantityPrefix } from "../../domain/sale";
import { errorText } from "../../shell/errorText";
import { pickCustomer } from "./customerPick";
import { RETURN_EVENT, VALE_EVENT } from "../scannedCodeEvents";
import { lookUpPrice, registerCode } from "./productChain";
import { keepsDialog, routeCode } from "./routeCode";
import { NO_OPERATOR_TEXT } from "./saleActions";
import type { SaleScreenState } from "./saleScreenState";
import { removeTypedCode, textWithoutCode, type TypedCode } from "./typedCode";

/** The code field's prefix text read as a quantity (e.g. "3*"), or null. */
function prefixQuantity(text: string): number | null {
  const prefix = parseQuantityPrefix(text.trim());
  return prefix !== null && prefix.code === "" ? prefix.quantity : null;
}

/** Puts a scanned code into the open dialog's own code input and submits its form. */
function feedDialogInput(screen: SaleScreenState, selector: string, code: string): void {
  const input = screen.dialogBox.current?.querySelector<HTMLInputElement>(selector);
  if (!input) return;
  input.value = code;
  input.form?.requestSubmit();
}

/** Carries a code out on the screen: the code, and where a keyboard reader typed it (left there for the routing to take out). */
export async function routeScannedCode(screen: SaleScreenState, scanned: ScannedCode, typed?: TypedCode): Promise<void> {
  if (screen.zClosed || screen.sale === null) {
    if (typed) removeTypedCode(typed);
    // The sale in progress is still being read: a code now would start another one.
    if (!screen.zClosed) screen.signalFeedback("erro");
    return;
  }
  const route = routeCode(scanned.code, {
    zClosed: screen.zClosed,
    dialog: screen.dialog?.kind ?? null,
    operatorPresent: screen.session.operator !== null,
    today: screen.devices.now(),
  });
  // A code that stays in its dialog (or goes into its input) leaves its field at once;
  // any other leaves it, and the code field is emptied, with its first change on screen.
  if (typed && keepsDialog(route)) removeTypedCode(typed);
  const field = screen.codeField.current;
  const fieldText = field?.value ?? "";
  if (!keepsDialog(route)) {
    screen.emptyFieldsWithChange(() => {
      if (typed && typed.field !== field) removeTypedCode(typed);
      // Keys typed after the code (the next one of a burst) stay.
      if (field) field.value = field.value.startsWith(fieldText) ? field.value.slice(fieldText.length) : "";
      // A code for the sale is a new action: the last one's message goes with the field's text.
      screen.clearMessage();
    });
  }
  try {
    if (!keepsDialog(route)) {
      if (screen.dialog !== null) screen.closeDialog();
    }
    switch (route.kind) {
      case "ignorar":
        return;
      case "leituraHardware":
        screen.addScannedReading(scanned);
        screen.signalFeedback("sucesso");
        return;
      case "consultarPreco":
        await lookUpPrice(screen, route.code);
        return;
      case "imei":
        feedDialogInput(screen, 'input[name="serial"]', route.code);
        return;
      case "etiqueta":
        feedDialogInput(screen, 'input[name="etq-codigo"]', route.code);
        return;
      case "cupomParaTroca":
        window.dispatchEvent(new CustomEvent(RETURN_EVENT, { detail: route.code }));
        return;
      case "abrirTroca":
        screen.openDialog({ kind: "troca", codigo: route.code });
        return;
      case "cupomAviso":
        screen.say(route.message);
        return;
      case "vale":
        window.dispatchEvent(new CustomEvent(VALE_EVENT, { detail: route.code }));
        return;
    }
    const quantity = field ? prefixQuantity(typed?.field === field ? textWithoutCode(typed) : fieldText) : null;
    switch (route.kind) {
      case "nfce":
        screen.say(route.message, "sucesso");
        break;
      case "vencido":
        screen.say(route.message, "erro");
        break;
      case "gs1": {
        const before = new Set((screen.sale?.lines ?? []).map((l) => l.lineId));
        const line = await registerCode(screen, route.gs1.code, { valid: true, quantity: route.gs1.pesoKg ?? quantity });
        const { lote, validade } = route.gs1;
        if (line !== null && (lote || validade)) {
          const target = screen.sale?.lines.find((l) => l.lineId === line);
          // A merge into a line that already has its lot keeps that lot.
          if (target && (!before.has(line) || !target.lote)) {
            screen.updateSale((s) => ({
              ...s,
              lines: s.lines.map((l) => (l.lineId === line ? { ...l, ...(lote ? { lote } : {}), ...(validade ? { validade } : {}) } : l)),
            }));
          }
        }
        break;
      }
      case "produto":
        await registerCode(screen, route.code, { valid: route.valid, quantity });
        break;
      case "indicacao":
        await takeReferral(screen, route.value);
        break;
      case "cliente": {
        const customer = await customerByLoyaltyCode(screen.db, route.value);
        if (!customer) {
          screen.say(`Cartão ${route.value.toUpperCase()} não encontrado: sincronize o caixa`, "erro");
          return;
        }
        // The same step as picking the customer with F5: its message and the benefits offer.
        const refusal = pickCustomer(screen, { id: customer.id, name: customer.name, document: customer.document ?? null });
        if (refusal) screen.say(refusal, "erro");
        else screen.signalFeedback("sucesso");
        return;
      }
      case "comanda": {
        const numero = parseComandaNumber(route.value);
        if (numero === null) screen.say(`Comanda ${route.value} inválida`, "erro");
        else if (screen.session.operator === null) screen.say(NO_OPERATOR_TEXT);
        else if ((screen.sale?.payments ?? []).length > 0) screen.say("Venda com pagamento lançado: finalize ou tire os pagamentos (F9)");
        else screen.openDialog({ kind: "comanda", numero });
        return;
      }
      case "outro":
        screen.say(route.message, "sucesso");
        break;
    }
  } catch (error) {
    screen.say(errorText(error), "erro");
  } finally {
    screen.emptyCodeFields();
  }
  screen.focusCodeField();
}

async function takeReferral(screen: SaleScreenState, value: string): Promise<void> {
  const code = value.trim().toUpperCase();
  if (!/^[2-9A-Z]{6}$/.test(code)) {
    screen.say(`Código de indicação ${code} inválido`, "erro");
    return;
  }
  const current = screen.sale;
  const customer = current?.customer?.id ? await customerById(screen.db, current.customer.id) : null;
  if (customer && (customer as { referralCode?: string | null }).referralCode === code) {
    screen.say("Autoindicação: o cliente não pode usar o próprio código", "erro");
    return;
  }
  if (!screen.updateSale((s) => ({ ...s, indicacao: { code } }))) return;
  const noCustomer = !screen.sale?.customer?.id;
  screen.say(`Indicação ${code} registrada${noCustomer ? ": identifique ou cadastre o cliente novo (F5)" : ""}`, "sucesso");
}
