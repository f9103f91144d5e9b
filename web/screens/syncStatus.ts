// Status lines of the application root that are not the outcome of a cycle.

export const SYNCING = "Sincronizando…";

/** A cycle that failed in an unforeseen way: the count of unsent events is unknown, so none is given. */
export const OFFLINE_UNCOUNTED = "Sem conexão com o servidor; usando dados locais";

export function updateInstalledText(version: string): string {
  return "Atualização " + version + " instalada";
}
