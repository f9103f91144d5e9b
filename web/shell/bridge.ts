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

/** Sends one message to the host; rejects with the plain error text. */
export async function send(message: BridgeMessage): Promise<unknown> {
  const what = describe(message);
  const handler = hostHandler();
  if (!handler) throw `host indisponível para ${what}`;
  let reply: unknown;
  try {
    reply = await handler.postMessage(JSON.stringify(message));
  } catch (error) {
    throw errorText(error);
  }
  return decodeReply(reply, what);
}
