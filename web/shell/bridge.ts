// The page's one channel to the host: a script message handler that answers every
// message with a JSON envelope, {ok:true,value} or {ok:false,error:"text"}.
import { cutText, TEXT_PIECE_LENGTH, type JsonPieces } from "./textPieces";
import { errorText } from "./errorText";

/** What the host's message handler looks like from the page. */
export interface HostHandler {
  postMessage(message: string): Promise<unknown>;
}

export type BridgeMessage =
  { kind: "command"; cmd: string; args: Record<string, unknown> } | { kind: "service"; service: string; operation: string; args: Record<string, unknown> };

type Envelope = { ok: true; value?: unknown } | { ok: false; error: string };

function hostHandler(): HostHandler | undefined {
  const webkit = (globalThis as { webkit?: { messageHandlers?: Record<string, HostHandler | undefined> } }).webkit;
  return webkit?.messageHandlers?.varu;
}

/**
 * A value of a message's `args` that is JSON text already (a catalogue page's
 * statements, written in a worker), in pieces: the message carries the text as it is,
 * where serialising the list again would hold the page for tens of milliseconds.
 */
export class JsonText {
  constructor(readonly pieces: JsonPieces) {}

  /** Anything that serialises it otherwise (a stand-in of the host) gets the value itself. */
  toJSON(): unknown {
    return JSON.parse(this.pieces.join(""));
  }
}

/** The message's JSON text in pieces, with each `JsonText` of its `args` written in as it is. */
export function messagePieces(message: BridgeMessage): string[] {
  const entries = Object.entries(message.args);
  if (!entries.some(([, value]) => value instanceof JsonText)) return [JSON.stringify(message)];
  const head = JSON.stringify({ ...message, args: undefined });
  const pieces = [`${head.slice(0, -1)}${head === "{}" ? "" : ","}"args":{`];
  entries.forEach(([key, value], index) => {
    const member = `${index > 0 ? "," : ""}${JSON.stringify(key)}:`;
    if (value instanceof JsonText) pieces.push(member, ...value.pieces);
    else pieces.push(member + JSON.stringify(value));
  });
  pieces.push("}}");
  return pieces;
}

function describe(message: BridgeMessage): string {
  return message.kind === "command" ? message.cmd : `${message.service}.${message.operation}`;
}

/**
 * Turns the host's reply into the call's value. Anything that is not a well-formed
 * envelope (a dropped reply arrives as undefined) is a failure, never a value.
 */
export function decodeReply(reply: unknown, what: string): unknown {
  if (typeof reply !== "string") throw `o host não respondeu a ${what}`;
  let envelope: Envelope;
  try {
    envelope = JSON.parse(reply) as Envelope;
  } catch {
    throw `resposta inválida do host para ${what}`;
  }
  if (envelope === null || typeof envelope !== "object" || typeof envelope.ok !== "boolean") {
    throw `resposta inválida do host para ${what}`;
  }
  if (!envelope.ok) throw typeof envelope.error === "string" ? envelope.error : `erro do host em ${what}`;
  return envelope.value === undefined ? null : envelope.value;
}

/** Messages at least this long are handed to the host in a task of their own, in parts. */
const LONG_MESSAGE = 256 * 1024;

/**
 * A long message's pieces as the host's parts: each `{"kind":"part","index":N,"last":B}`,
 * a newline, and a slice of the text. Short pieces next to each other share a part;
 * a long one is cut (`cutText`), so no part carries more than `partLength` characters
 * of the message.
 */
export function messageParts(pieces: readonly string[], partLength: number = TEXT_PIECE_LENGTH): string[] {
  const slices: string[] = [];
  let pending = "";
  for (const piece of pieces) {
    if (pending.length + piece.length <= partLength) {
      pending += piece;
      continue;
    }
    if (pending) slices.push(pending);
    const cut = cutText(piece, partLength);
    pending = cut.pop() ?? "";
    slices.push(...cut);
  }
  if (pending || slices.length === 0) slices.push(pending);
  return slices.map((slice, index) => `${JSON.stringify({ kind: "part", index, last: index === slices.length - 1 })}\n${slice}`);
}

/** Parts handed to the host and not yet taken: enough to keep it busy, few enough that a call behind them waits little. */
const PARTS_IN_FLIGHT = 2;

/**
 * Hands a long message over a part at a time, at most `PARTS_IN_FLIGHT` ahead of
 * what the host has taken, so the calls that may overtake it (snapshot reads) reach
 * the host between parts. Settles once the last part is handed over, with the
 * message's answer to come.
 */
async function postInParts(handler: HostHandler, pieces: readonly string[], what: string): Promise<{ answer: Promise<unknown> }> {
  const parts = messageParts(pieces);
  const taken: Promise<unknown>[] = [];
  for (const part of parts.slice(0, -1)) {
    if (taken.length >= PARTS_IN_FLIGHT) decodeReply(await taken.shift(), what);
    taken.push(handler.postMessage(part));
  }
  for (const reply of taken) decodeReply(await reply, what);
  return { answer: handler.postMessage(parts[parts.length - 1]) };
}

/** A read of committed rows: the host runs it beside every queue, so it need not wait its turn here either. */
function readsBeside(message: BridgeMessage): boolean {
  return message.kind === "service" && message.service === "sql" && message.operation === "select" && message.args.snapshot === true;
}

/** Lets the page's other work (keys, lookups, screens) run before the next step. */
const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

const settled = () => undefined;
/** Settles once the last message sent so far has been handed to the host (not answered). */
let posting: Promise<unknown> = Promise.resolve();
/** Messages waiting for their turn to be handed to the host. */
let waiting = 0;

/** Sends one message to the host; rejects with the plain error text. */
export async function send(message: BridgeMessage): Promise<unknown> {
  const what = describe(message);
  const handler = hostHandler();
  if (!handler) throw `host indisponível para ${what}`;
  let reply: unknown;
  try {
    const pieces = messagePieces(message);
    const length = pieces.reduce((sum, piece) => sum + piece.length, 0);
    // Serialising and handing over a catalogue batch of a megabyte or more each take
    // tens of milliseconds: done in one task, they would hold a scan's answer for both.
    // Messages are still handed over in the order they were sent, but for snapshot reads.
    if (length < LONG_MESSAGE && (waiting === 0 || readsBeside(message))) {
      reply = await handler.postMessage(pieces.join(""));
    } else {
      let answer: Promise<unknown> | undefined;
      waiting++;
      const handed = posting
        .then(() => (length >= LONG_MESSAGE ? yieldToPage() : undefined))
        .then(async () => {
          answer = length >= LONG_MESSAGE ? (await postInParts(handler, pieces, what)).answer : handler.postMessage(pieces.join(""));
        })
        .finally(() => waiting--);
      posting = handed.then(settled, settled);
      await handed;
      reply = await answer;
    }
  } catch (error) {
    throw errorText(error);
  }
  return decodeReply(reply, what);
}
