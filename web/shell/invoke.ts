// Calls to the host: the ten application commands and the shell services.
import { send } from "./bridge";

/** The shell services the page may call (each operation is checked by the host). */
export type ShellService = "sql" | "event" | "window" | "webview" | "process" | "updater";

/** How the page calls a shell service (the bridge, or a stand-in in tests). */
export type ServiceCall = <T>(service: string, operation: string, args?: Record<string, unknown>) => Promise<T>;

/**
 * Runs an application command. Resolves with its value; rejects with the host's
 * error text as a plain string.
 */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return send({ kind: "command", cmd, args }) as Promise<T>;
}

/** Calls one operation of a shell service; resolves and rejects like `invoke`. */
export function invokeService<T>(service: ShellService | string, operation: string, args: Record<string, unknown> = {}): Promise<T> {
  return send({ kind: "service", service, operation, args }) as Promise<T>;
}
