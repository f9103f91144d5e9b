// Label jobs the back office queues for this register's label printer.
import { authedApiFetch, post, type CloudContext } from "./apiFetch";
import type { CloudLabelJob } from "../records/cloudRecords";
import { labelJobsSchema } from "../records/cloud";
import { readRecord } from "../records/parse";

export const etiquetasApi = {
  /** Takes the waiting jobs. */
  async pegar(context: CloudContext): Promise<CloudLabelJob[]> {
    const answer = await authedApiFetch(context, "/api/pdv/v1/etiquetas", post({ acao: "pegar" }));
    return readRecord("etiquetas", labelJobsSchema, answer).trabalhos;
  },

  /** Hands back jobs that did not print, to be taken again. */
  async reimprimir(context: CloudContext, ids: string[]): Promise<void> {
    await authedApiFetch(context, "/api/pdv/v1/etiquetas", post({ acao: "reimprimir", ids }));
  },
};
