// The customer display's messages: the register's windows post `DisplayState`
// updates on one broadcast channel and the display asks for the current state
// when it starts.
import { saleTotalCents, totalDiscountCents } from "../../domain/sale/totals";
import type { Sale, SaleLine } from "../../records/sale";
import { createWindow, findWindow } from "../../shell/windows";
import { displayRequestSchema, displayUpdateSchema } from "../../records/display";
import { parseRecord } from "../../records/parse";

export const DISPLAY_CHANNEL = "varu-display";

export interface DisplayItem {
  id: string;
  nome: string;
  /** "2x" for units, "0,5 kg" for a measured unit. */
  qtd: string;
  /** The line's total before promotions and discounts. */
  totalCents: number;
  cancelado: boolean;
}

export interface DisplayState {
  loja: string;
  itens: DisplayItem[];
  descontoCents: number;
  totalCents: number;
  fim: { totalCents: number; trocoCents: number } | null;
  pix: { brCode: string; valorCents: number } | null;
}

/** A message on the channel: any part of the state. */
export type DisplayUpdate = Partial<DisplayState>;

export interface DisplayRequest {
  pedir: true;
}

export const emptyDisplayState: DisplayState = {
  loja: "",
  itens: [],
  descontoCents: 0,
  totalCents: 0,
  fim: null,
  pix: null,
};

function isRequest(message: unknown): message is DisplayRequest {
  return parseRecord(displayRequestSchema, message).ok;
}

/**
 * A message as the display can draw it (`displayUpdateSchema`), or null when it is
 * not one: not an object, or a field it carries that has the wrong shape. The
 * display ignores such a message whole and keeps the state it had.
 */
export function readDisplayUpdate(message: unknown): DisplayUpdate | null {
  const parsed = parseRecord(displayUpdateSchema, message);
  return parsed.ok ? (parsed.value as DisplayUpdate) : null;
}

/** The state after a message: each field it carries replaces the one before. */
export function mergeDisplayState(previous: DisplayState | null, update: DisplayUpdate): DisplayState {
  const next: DisplayState = { ...(previous ?? emptyDisplayState) };
  for (const key of Object.keys(emptyDisplayState) as (keyof DisplayState)[]) {
    if (Object.hasOwn(update, key) && update[key] !== undefined) (next as unknown as Record<string, unknown>)[key] = update[key];
  }
  return next;
}

const decimalComma = new Intl.NumberFormat("pt-BR", { maximumFractionDigits: 3, useGrouping: false });

/** The quantity as the display writes it: "2x" for UN, else "0,5 kg". */
export function displayQuantity(unit: string, quantity: number): string {
  const amount = decimalComma.format(quantity);
  return unit.toUpperCase() === "UN" ? `${amount}x` : `${amount} ${unit.toLowerCase()}`;
}

function displayItem(line: SaleLine): DisplayItem {
  return {
    id: line.lineId,
    nome: line.name,
    qtd: displayQuantity(line.unit, line.quantity),
    totalCents: line.totalCents,
    cancelado: line.cancelled !== undefined && line.cancelled !== null,
  };
}

/** The sale part of the display's state: every line (cancelled ones too), the discounts and the total. */
export function saleDisplayState(sale: Sale, loja: string): Omit<DisplayState, "pix"> {
  return {
    loja,
    itens: (sale.lines ?? []).map(displayItem),
    descontoCents: totalDiscountCents(sale),
    totalCents: saleTotalCents(sale),
    fim: null,
  };
}

// The register's one channel to the display, opened on first use and kept for the
// page's life: a channel opened and closed for every message (each line, each
// payment) left the browser's processes a little more to hold each time, tens of
// megabytes over a day's sales.
let registerChannel: BroadcastChannel | null = null;

function displayChannel(): BroadcastChannel {
  registerChannel ??= new BroadcastChannel(DISPLAY_CHANNEL);
  return registerChannel;
}

/** Posts one message to every window listening; a failure is ignored. */
export function publishDisplay(message: DisplayUpdate): void {
  try {
    displayChannel().postMessage(message);
  } catch {
    // The display only shows the last state it received.
  }
}

/**
 * Display side: every update it can read goes to the handler, anything else is
 * ignored; asks for the current state at once. Answers the closing function.
 */
export function subscribeDisplay(handler: (update: DisplayUpdate) => void): () => void {
  const channel = new BroadcastChannel(DISPLAY_CHANNEL);
  channel.onmessage = (event: MessageEvent<unknown>) => {
    if (isRequest(event.data)) return;
    const update = readDisplayUpdate(event.data);
    if (update) handler(update);
  };
  channel.postMessage({ pedir: true } satisfies DisplayRequest);
  return () => channel.close();
}

/**
 * Register side: the callback runs for every request of a display, heard on the
 * register's one channel. Answers the function that stops it.
 */
export function onDisplayRequest(callback: () => void): () => void {
  const listener = (event: MessageEvent<unknown>) => {
    if (isRequest(event.data)) callback();
  };
  let channel: BroadcastChannel;
  try {
    channel = displayChannel();
  } catch {
    return () => undefined;
  }
  channel.addEventListener("message", listener);
  return () => channel.removeEventListener("message", listener);
}

export const customerDisplayWindow = {
  label: "cliente",
  url: "index.html?display=1",
  title: "Varu · Cliente",
  width: 1024,
  height: 768,
} as const;

/**
 * Brings the window `cliente` forward, or opens it: in front of the register's window on
 * its only monitor, where the operator sees it and can drag it away, or filling a second
 * monitor (the host puts it there when there is one). The keyboard stays with the
 * register's window, so the next scanned code reaches the sale. True when the display is
 * on a monitor of its own; failures are not reported (false).
 */
export async function openCustomerDisplay(): Promise<boolean> {
  try {
    const open = await findWindow(customerDisplayWindow.label);
    if (open) await open.raise();
    return await (open ?? (await createWindow({ ...customerDisplayWindow }))).isOnOwnMonitor();
  } catch {
    // Not shown to the operator.
    return false;
  }
}
