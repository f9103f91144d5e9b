// The page's one channel to the host: a script message handler that answers every
// message with a JSON envelope, {ok:true,value} or {ok:false,error:"text"}.
import { errorText } from "./errorText";

/** What the host's message handler looks like from the page. */
export interface HostHandler {
  postMessage(message: string): Promise<unknown>;
}

export type BridgeMessage =
  | { kind: "command"; cmd: string; args: Record<string, unknown> }
  | { kind: "service"; service: string; operation: string; args: Record<string, unknown> };

type Envelope = { ok: true; value?: unknown } | { ok: false; error: string };

function hostHandler(): HostHandler | undefined {
  const webkit = (globalThis as { webkit?: { messageHandlers?: Record<string, HostHandler | undefined> } }).webkit;
  return webkit?.messageHandlers?.varu;
}

/**
 * A value of a message's `args` that is JSON text already (a catalogue page's
 * statements, written in a worker): the message carries the text as it is, where
 * serialising the list again would hold the page for tens of milliseconds.
 */
export class JsonText {
  constructor(readonly text: string) {}

  /** Anything that serialises it otherwise (a stand-in of the host) gets the value itself. */
  toJSON(): unknown {
    return JSON.parse(this.text);
  }
}

/** The message's JSON text, with each `JsonText` of its `args` written in as it is. */
export function messageText(message: BridgeMessage): string {
  const entries = Object.entries(message.args);
  if (!entries.some(([, value]) => value instanceof JsonText)) return JSON.stringify(message);
  const members = entries.map(([key, value]) => `${JSON.stringify(key)}:${value instanceof JsonText ? value.text : JSON.stringify(value)}`);
  const head = JSON.stringify({ ...message, args: undefined });
  return `${head.slice(0, -1)}${head === "{}" ? "" : ","}"args":{${members.join(",")}}}`;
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

/** Messages at least this long are handed to the host in a task of their own. */
const LONG_MESSAGE = 256 * 1024;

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
    const text = messageText(message);
    // Serialising and handing over a catalogue batch of a megabyte or more each take
    // tens of milliseconds: done in one task, they would hold a scan's answer for both.
    // Messages are still handed over in the order they were sent.
    if (waiting === 0 && text.length < LONG_MESSAGE) {
      reply = await handler.postMessage(text);
    } else {
      let answer: Promise<unknown> | undefined;
      waiting++;
      const handed = posting
        .then(() => (text.length >= LONG_MESSAGE ? yieldToPage() : undefined))
        .then(() => {
          answer = handler.postMessage(text);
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
