// Fixed operator texts of the sale screen: refusal codes, announcement
// titles, the action bar, dialog keyboard targets and the caption of a line.

import { shortcutActions } from "./keymap";
import { formatBRL } from "./money";
import { formatQuantity } from "./sale/format";
import { isMeasuredUnit } from "../records/quantity";
import type { SaleLine } from "../records/sale";

export const announcementTitles: Readonly<Record<string, string>> = {
  info: "Aviso da Kelmo",
  alerta: "Alerta da Kelmo",
  manutencao: "Manutenção",
};

/** The title of an announcement; "Aviso" for a kind not in the table. */
export function announcementTitle(kind: string): string {
  return Object.hasOwn(announcementTitles, kind) ? announcementTitles[kind] : "Aviso";
}

export const cashErrorMessages: Readonly<Record<string, string>> = {
  "valor-invalido": "Valor ou motivo inválido",
  "sem-dinheiro": "Valor maior que o dinheiro da gaveta",
  "sem-permissao": "Seu papel não movimenta o caixa",
  "sem-caixa": "Caixa fechado",
};

export const saleErrorMessages: Readonly<Record<string, string>> = {
  "quantidade-invalida": "Quantidade inválida para a unidade do produto",
  "desconto-invalido": "Desconto inválido: maior que o valor ou acima de 100%",
  "item-cancelado": "Item cancelado: não pode ser alterado",
  "venda-vazia": "Não há venda para cancelar",
  "pagamento-invalido": "Pagamento inválido (cartão precisa da bandeira)",
  "pagamento-acima": "No cartão ou PIX, o valor não pode passar do que falta",
  "ja-pago": "A venda já está paga",
  "falta-pagar": "Ainda falta pagar",
  "item-de-balanca": "Item de etiqueta de balança: a quantidade vem da etiqueta",
  "linha-inexistente": "Nenhum item selecionado",
  "fiado-sem-cliente": "Identifique o cliente (F5) para vender fiado",
  "fiado-outro-cliente": "O fiado ou crediário foi lançado para outro cliente: tire o pagamento (F9) e lance de novo",
  "serie-repetida": "Esse IMEI já está nesta venda",
  "quantidade-por-serie": "Aparelho com IMEI: para somar, bipe o IMEI de cada um",
  "preco-invalido": "Preço inválido para o item",
  "venda-acima-do-limite": "Valor acima do limite de uma venda (R$ 100.000.000,00)",
  "vale-inexistente": "Vale não encontrado (sincronize o caixa se ele foi feito em outro)",
  "vale-vencido": "Vale vencido",
  "vale-sem-saldo": "O saldo do vale não cobre esse valor",
  "credito-insuficiente": "Valor acima do crédito disponível do cliente: peça autorização",
  "caixa-fechado": "Caixa fechado: abra o caixa para finalizar a venda",
};

function textOf(table: Readonly<Record<string, string>>, code: string): string {
  return Object.hasOwn(table, code) ? table[code] : code;
}

/** The operator text of a sale refusal code; an unknown code is shown as itself. */
export function saleErrorText(code: string): string {
  return textOf(saleErrorMessages, code);
}

/** The operator text of a cash refusal code; an unknown code is shown as itself. */
export function cashErrorText(code: string): string {
  return textOf(cashErrorMessages, code);
}

/** The twelve buttons of the action bar, in order. */
export const actionBarOrder = [
  "ajuda",
  "buscar",
  "quantidade",
  "desconto",
  "cliente",
  "cancelarItem",
  "consultarPreco",
  "suspender",
  "pagamento",
  "comanda",
  "gaveta",
  "menu",
] as const;

export type ActionBarAction = (typeof actionBarOrder)[number];

const barOwnLabels: Partial<Record<ActionBarAction, string>> = {
  buscar: "Buscar",
  cliente: "Cliente",
  cancelarItem: "Cancelar item",
  consultarPreco: "Preço",
  suspender: "Suspender",
  comanda: "Comanda",
  gaveta: "Gaveta",
  menu: "Menu",
};

function catalogueLabel(action: ActionBarAction): string {
  return shortcutActions.find((a) => a.action === action)?.label ?? action;
}

/** The label of each action bar button: the bar's own, else the shortcut catalogue's. */
export const actionBarLabels: Readonly<Record<ActionBarAction, string>> = Object.fromEntries(
  actionBarOrder.map((action) => [action, barOwnLabels[action] ?? catalogueLabel(action)]),
) as Record<ActionBarAction, string>;

/** Keys re-sent from the sale screen into an open dialog. */
export const dialogNavigationKeys: readonly string[] = ["Enter", "Escape", "ArrowUp", "ArrowDown", "Home", "End"];

/** The element of a dialog that takes the focus: the first match in document order. */
export const dialogFocusSelector = '[role="option"][tabindex="0"], input:not([disabled]), button:not([disabled]), select, [tabindex]:not([tabindex="-1"])';

/**
 * One-line caption of a sale line: "name · total" for one unit of a counted
 * product, else "name · quantity · total" (total before promotion and discount).
 */
export function lineCaption(line: SaleLine): string {
  const total = formatBRL(line.totalCents);
  if (!isMeasuredUnit(line.unit) && line.quantity === 1) return `${line.name} · ${total}`;
  return `${line.name} · ${formatQuantity(line.unit, line.quantity)} · ${total}`;
}
