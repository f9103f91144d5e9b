// Shared comandas kept by the cloud, and the kitchen orders of their launches.
import { ApiError } from "./apiError";
import { authedApiFetch, post, type CloudContext } from "./apiFetch";
import type { CloudComanda, ComandaAction, ComandaSummary } from "./cloudRecords";

export const comandasApi = {
  /** The open comandas. */
  async listar(context: CloudContext): Promise<ComandaSummary[]> {
    const answer = await authedApiFetch<{ comandas: ComandaSummary[] }>(context, "/api/pdv/v1/comandas");
    return answer.comandas;
  },

  /** One comanda by number; null when the cloud does not know it (404: the number is free). */
  async abrir(context: CloudContext, numero: number): Promise<CloudComanda | null> {
    try {
      const answer = await authedApiFetch<{ comanda: CloudComanda }>(context, `/api/pdv/v1/comandas?numero=${numero}`);
      return answer.comanda;
    } catch (error) {
      if (error instanceof ApiError && error.status === 404) return null;
      throw error;
    }
  },

  /** One action; answers the whole answer (`comanda` for lancar, devolver and pegar, `pedidos` for pedidos). */
  acao<T = Record<string, unknown>>(context: CloudContext, action: ComandaAction): Promise<T> {
    return authedApiFetch<T>(context, "/api/pdv/v1/comandas", post(action));
  },
};
