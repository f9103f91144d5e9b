// The one-line outcome of a synchronisation cycle, as the sale screen shows it.

export const SYNCING = "Sincronizando…";
export const REVOKED_DURING_SALE = "Caixa revogado no painel: termine a venda em andamento";

/** What the push left: acknowledged, rejected and still unsent events. */
export interface PushOutcome {
  sent: number;
  rejected: readonly unknown[];
  pending: number;
}

function waiting(count: number): string {
  return count + " evento(s) aguardando envio";
}

/**
 * A cycle that reached the cloud. Events still unsent (an endpoint that failed or
 * took part of a batch) are counted, so the text never reads as plain success
 * while something waits to go.
 */
export function syncSuccessText(push: PushOutcome, products: number): string {
  let text = "Sincronizado: " + push.sent + " evento(s) enviados, " + products + " produto(s) atualizados";
  if (push.rejected.length > 0) text += " · " + push.rejected.length + " recusado(s) pelo servidor";
  if (push.pending > 0) text += " · " + waiting(push.pending);
  return text;
}

/** A cycle that could not reach the cloud: local data serves, unsent events are counted (0 included). */
export function syncOfflineText(unsent: number): string {
  return "Sem conexão com o servidor; usando dados locais · " + waiting(unsent);
}

/** Offline, when even the local count of unsent events could not be read. */
export const OFFLINE_UNCOUNTED = "Sem conexão com o servidor; usando dados locais";

export function updateInstalledText(version: string): string {
  return "Atualização " + version + " instalada";
}
