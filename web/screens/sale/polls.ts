// One tick of each background print poll of the sale screen: kitchen orders of shared
// comandas on the receipt printer, and the back office's label jobs on the label
// printer. A job that did not print is handed back to the cloud to be taken again;
// when the hand-back fails too, its ids are kept and handed back on the next tick,
// so the cloud never believes a job printed that did not.
import { useEffect, useRef } from "react";
import { buildLabelJob, labelDate, type LabelJobItem } from "../../devices/labels";
import { buildKitchenTicket, type KitchenOrder } from "../../devices/printing/kitchenTicket";
import { comandasApi } from "../../sync/comandasApi";
import { etiquetasApi } from "../../sync/etiquetasApi";
import type { CloudLabelJob } from "../../records/cloudRecords";
import type { SaleController } from "./saleController";
import type { SaleDevices } from "./saleDevices";
import type { SaleSession } from "./saleSession";

export const KITCHEN_POLL_MS = 8_000;
export const LABEL_POLL_MS = 10_000;
export const KITCHEN_FAILED = "Pedido da cozinha não saiu: confira a impressora";
export const LABELS_FAILED = "Etiquetas do painel não saíram: confira a impressora de etiquetas";

export function labelsPrintedText(count: number): string {
  return `${count} etiqueta(s) do painel impressa(s)`;
}

export interface TickResult {
  /** The operator's message, or null for none. */
  message: string | null;
  /** Ids still to hand back (their hand-back failed). */
  pending: string[];
}

export interface HandBack {
  handBack(ids: string[]): Promise<void>;
}

/** Hands back what an earlier tick could not; answers false when that failed again. */
async function retryPending(deps: HandBack, pending: readonly string[]): Promise<boolean> {
  if (pending.length === 0) return true;
  try {
    await deps.handBack([...pending]);
    return true;
  } catch {
    return false;
  }
}

async function handBackFailed(deps: HandBack, failed: string[]): Promise<string[]> {
  try {
    await deps.handBack(failed);
    return [];
  } catch {
    return failed;
  }
}

export type CloudKitchenOrder = KitchenOrder & { readonly id: string };

export interface KitchenTickDeps extends HandBack {
  orders(): Promise<CloudKitchenOrder[]>;
  print(order: CloudKitchenOrder): Promise<void>;
}

/** One kitchen tick. A failing request of the orders rejects (the caller stays silent). */
export async function kitchenTick(deps: KitchenTickDeps, pending: readonly string[]): Promise<TickResult> {
  if (!(await retryPending(deps, pending))) return { message: null, pending: [...pending] };
  const orders = await deps.orders();
  const failed: string[] = [];
  for (const order of orders) {
    try {
      await deps.print(order);
    } catch {
      failed.push(order.id);
    }
  }
  if (failed.length === 0) return { message: null, pending: [] };
  return { message: KITCHEN_FAILED, pending: await handBackFailed(deps, failed) };
}

export interface CloudLabelJobLike {
  readonly id: string;
  readonly total: number;
}

export interface LabelTickDeps<J extends CloudLabelJobLike> extends HandBack {
  jobs(): Promise<J[]>;
  print(job: J): Promise<void>;
}

/** One label tick. A failing request of the jobs rejects (the caller stays silent). */
export async function labelTick<J extends CloudLabelJobLike>(deps: LabelTickDeps<J>, pending: readonly string[]): Promise<TickResult> {
  if (!(await retryPending(deps, pending))) return { message: null, pending: [...pending] };
  const jobs = await deps.jobs();
  const failed: string[] = [];
  let printed = 0;
  for (const job of jobs) {
    try {
      await deps.print(job);
      printed += Number(job.total) || 0;
    } catch {
      failed.push(job.id);
    }
  }
  if (failed.length > 0) return { message: LABELS_FAILED, pending: await handBackFailed(deps, failed) };
  return { message: printed > 0 ? labelsPrintedText(printed) : null, pending: [] };
}

/** Runs `tick` every `ms` while mounted; a tick finding the previous one running does nothing; errors are silent. */
function usePoll(enabled: boolean, ms: number, tick: (pending: string[]) => Promise<TickResult>, onMessage: (text: string) => void, restartKey: string) {
  const tickRef = useRef(tick);
  tickRef.current = tick;
  const messageRef = useRef(onMessage);
  messageRef.current = onMessage;
  useEffect(() => {
    if (!enabled) return;
    let running = false;
    let pending: string[] = [];
    let live = true;
    const timer = setInterval(() => {
      if (running) return;
      running = true;
      tickRef
        .current(pending)
        .then((result) => {
          pending = result.pending;
          if (live && result.message !== null) messageRef.current(result.message);
        })
        .catch(() => undefined)
        .finally(() => {
          running = false;
        });
    }, ms);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [enabled, ms, restartKey]);
}

/** The screen's two print polls: kitchen orders of shared comandas and the back office's label jobs. */
export function usePrintPolls(controller: SaleController, session: SaleSession, devices: SaleDevices): void {
  const cloud = { db: controller.db, fetch: devices.fetch };
  const printer = session.printer;
  const operatorId = session.operator?.id ?? "";
  const setores = [...(session.pedidosSetores ?? [])];
  usePoll(
    session.imprimePedidos === true && session.comandaModo === "compartilhada" && printer !== undefined,
    KITCHEN_POLL_MS,
    (pending) =>
      kitchenTick(
        {
          orders: async () => (await comandasApi.acao<{ pedidos?: CloudKitchenOrder[] }>(cloud, { acao: "pedidos", setores, operatorId })).pedidos ?? [],
          print: (order) => controller.devices.sendToPrinter(printer!, buildKitchenTicket(order, printer!.largura)),
          handBack: async (ids) => {
            await comandasApi.acao(cloud, { acao: "reimprimir", ids, operatorId });
          },
        },
        pending,
      ),
    (text) => controller.say(text),
    [operatorId, setores.join("\u0000"), JSON.stringify(printer ?? null)].join("|"),
  );
  const labels = session.etiquetadora;
  usePoll(
    labels !== undefined && labels.tipo !== "nenhuma",
    LABEL_POLL_MS,
    (pending) =>
      labelTick<CloudLabelJob<LabelJobItem>>(
        {
          jobs: async () => (await etiquetasApi.pegar(cloud)) as unknown as CloudLabelJob<LabelJobItem>[],
          print: (job) => controller.devices.sendToPrinter(labels!, buildLabelJob(job.itens, labels!, labelDate(controller.devices.now()))),
          handBack: (ids) => etiquetasApi.reimprimir(cloud, ids),
        },
        pending,
      ),
    (text) => controller.say(text),
    JSON.stringify(labels ?? null),
  );
}
