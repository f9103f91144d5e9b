// A stand-in for the host behind the page's bridge, for the device tests: it answers
// application commands through a handler and delivers events like the host does.
import "../../shell/events";

export interface HostCall {
  kind: string;
  cmd?: string;
  service?: string;
  operation?: string;
  args: Record<string, unknown>;
}

export type CommandAnswer = { ok: true; value?: unknown } | { ok: false; error: string };

export interface FakeHost {
  calls: HostCall[];
  /** The events the page currently listens to. */
  listened: Set<string>;
  /** Sends an event to the page, as the host does from its main loop. */
  emit(event: string, payload: unknown): void;
  remove(): void;
}

export function installFakeHost(answer: (call: HostCall) => CommandAnswer): FakeHost {
  const calls: HostCall[] = [];
  const listened = new Set<string>();
  (globalThis as Record<string, unknown>).webkit = {
    messageHandlers: {
      varu: {
        postMessage: async (message: string) => {
          const call = JSON.parse(message) as HostCall;
          calls.push(call);
          if (call.kind === "service" && call.service === "event") {
            const event = String(call.args.event);
            if (call.operation === "listen") listened.add(event);
            if (call.operation === "unlisten") listened.delete(event);
            return JSON.stringify({ ok: true, value: null });
          }
          return JSON.stringify(answer(call));
        },
      },
    },
  };
  return {
    calls,
    listened,
    emit(event, payload) {
      const deliver = (globalThis as { __varuEvent?: (event: string, json: string) => void }).__varuEvent;
      deliver?.(event, JSON.stringify(payload));
    },
    remove() {
      delete (globalThis as Record<string, unknown>).webkit;
    },
  };
}

/** Lets pending promise callbacks run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await Promise.resolve();
  await new Promise((resolve) => setTimeout(resolve, 0));
}
