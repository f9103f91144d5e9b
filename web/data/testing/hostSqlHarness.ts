// Runs the host's SQL service code through the varu-sql-harness executable, so the
// page-side database code can be tested against it exactly as the page calls it.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";

import type { ServiceCall } from "../../shell/invoke";

/** Where the harness is: $VARU_HOST_BUILD_DIR (default build/) of the repository. */
export function hostHarnessPath(): string {
  const buildDir = process.env.VARU_HOST_BUILD_DIR ?? "build";
  return path.resolve(process.cwd(), buildDir, "varu-sql-harness");
}

export function hostHarnessAvailable(): boolean {
  return existsSync(hostHarnessPath());
}

export interface HostSqlHarness {
  /** Calls the SQL service as the page of the window main would through the bridge ("sql" only). */
  call: ServiceCall;
  /** The same, as the page of another window (its label). */
  callFrom(window: string): ServiceCall;
  /** Tells the service that the page of `window` (main when omitted) went away: reloaded or closed. */
  pageGone(window?: string): Promise<void>;
  /** Ends input, waits for every answer and for the process to exit. */
  stop(): Promise<void>;
}

type Answer = { id: number; ok: true; value: unknown } | { id: number; ok: false; error: string };

/** Starts the harness with `folder` as the configuration folder. */
export function startHostSqlHarness(folder: string, binary: string = hostHarnessPath()): HostSqlHarness {
  const child: ChildProcessWithoutNullStreams = spawn(binary, [folder], { stdio: ["pipe", "pipe", "pipe"] });
  const waiting = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  let nextId = 1;
  let stderr = "";
  // Once the harness has ended (or never started), why: every call then fails with it.
  let ended: string | undefined;
  child.stderr.on("data", (chunk: Buffer) => (stderr += chunk.toString()));
  const failAll = (text: string) => {
    ended ??= text;
    for (const w of waiting.values()) w.reject(text);
    waiting.clear();
  };
  // A harness that cannot start or has ended fails the calls instead of the test run.
  child.stdin.on("error", () => undefined);
  const exited = new Promise<void>((resolve) => {
    child.on("error", (error) => {
      failAll(`varu-sql-harness não iniciou: ${error.message}`);
      resolve();
    });
    // "close", not "exit": the process can end before its last answers are read from the
    // pipe, and those calls are answered, not failed.
    child.on("close", (code, signal) => {
      failAll(`varu-sql-harness terminou (${code ?? signal}): ${stderr}`);
      resolve();
    });
  });
  createInterface({ input: child.stdout }).on("line", (line) => {
    const answer = JSON.parse(line) as Answer;
    const w = waiting.get(answer.id);
    if (!w) return;
    waiting.delete(answer.id);
    if (answer.ok) w.resolve(answer.value ?? null);
    else w.reject(answer.error);
  });

  let inputClosed = false;
  function send(op: string, args: Record<string, unknown>, window: string): Promise<unknown> {
    if (ended !== undefined) return Promise.reject(ended);
    if (inputClosed) return Promise.reject("varu-sql-harness: chamada depois de stop()");
    const id = nextId++;
    return new Promise((resolve, reject) => {
      waiting.set(id, { resolve, reject });
      child.stdin.write(JSON.stringify({ id, op, args, window }) + "\n");
    });
  }

  const callFrom =
    (window: string): ServiceCall =>
    <T>(service: string, operation: string, args: Record<string, unknown> = {}) => {
      if (service !== "sql") return Promise.reject(`serviço desconhecido: ${service}`);
      return send(operation, args, window) as Promise<T>;
    };

  return {
    call: callFrom("main"),
    callFrom,
    pageGone: async (window = "main") => {
      await send("pageGone", {}, window);
    },
    stop: async () => {
      inputClosed = true;
      child.stdin.end();
      await exited;
    },
  };
}
