// Shared comandas kept by the cloud, and the kitchen orders of their launches.
import { ApiError } from "./apiError";
import { authedApiFetch, post, type CloudContext } from "./apiFetch";
import type { CloudComanda, ComandaAction, ComandaSummary } from "../records/cloudRecords";
import { comandaAnswerSchema, comandaListSchema } from "../records/cloud";
import { readRecord } from "../records/parse";

export const comandasApi = {
  /** The open comandas. */
  async listar(context: CloudContext): Promise<ComandaSummary[]> {
    return readRecord("lista de comandas", comandaListSchema, await authedApiFetch(context, "/api/pdv/v1/comandas")).comandas;
  },

  /**
   * One comanda by number; null when the cloud does not know it (404: the number is free).
   * A comanda whose lines or totals are out of range fails with a `RecordError`.
   */
  async abrir(context: CloudContext, numero: number): Promise<CloudComanda | null> {
    try {
      const answer = await authedApiFetch(context, `/api/pdv/v1/comandas?numero=${numero}`);
      return readRecord("comanda", comandaAnswerSchema, answer).comanda;
    } catch (error) {
      if (error instanceof ApiError && error.status === 404) return null;
      throw error;
    }
  },

  /** One action; answers the whole answer (`pedidos` for pedidos). */
  acao<T = Record<string, unknown>>(context: CloudContext, action: ComandaAction): Promise<T> {
    return authedApiFetch<T>(context, "/api/pdv/v1/comandas", post(action));
  },

  /** An action answered with the comanda (lancar, devolver, pegar), read by its schema. */
  async acaoComanda(context: CloudContext, action: ComandaAction): Promise<CloudComanda> {
    return readRecord("comanda", comandaAnswerSchema, await authedApiFetch(context, "/api/pdv/v1/comandas", post(action))).comanda;
  },
};
