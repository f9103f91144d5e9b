// The development cloud as a process of its own, as the README starts it, with
// its control API reached over HTTP.
import type { ChildProcess } from "node:child_process";
import { resolve } from "node:path";
import { startProcess, stopProcess, waitFor } from "./harness";

export interface DevCloudProcess {
  url: string;
  get<T>(path: string): Promise<T>;
  control<T = unknown>(command: Record<string, unknown>): Promise<T>;
  stop(): Promise<void>;
}

/** A fresh cloud of `products` products answering catalogue pages of `pageSize` (the cloud's own size by default). */
export async function startDevCloudProcess(env: NodeJS.ProcessEnv, options: { products: number; pageSize?: number }): Promise<DevCloudProcess> {
  // Port 0: the cloud listens on a port the system gives it and names it in its first line.
  const args = ["tools/devcloud/main.ts", "--port", "0", "--fresh", "--products", String(options.products)];
  if (options.pageSize !== undefined) args.push("--page-size", String(options.pageSize));
  const cloud: ChildProcess = startProcess(resolve("node_modules/.bin/tsx"), args, env, ["ignore", "pipe", "pipe"]);
  let output = "";
  cloud.stdout!.on("data", (chunk: Buffer) => (output += chunk.toString()));
  cloud.stderr!.on("data", (chunk: Buffer) => (output += chunk.toString()));
  const url = await waitFor("the development cloud", () => /devcloud: listening on (http:\/\/127\.0\.0\.1:\d+) /.exec(output)?.[1], 60000).catch(
    (error: Error) => {
      throw new Error(`${error.message}: ${output}`);
    },
  );
  return {
    url,
    get: async <T>(path: string) => (await (await fetch(url + path)).json()) as T,
    control: async <T>(command: Record<string, unknown>) =>
      (await (
        await fetch(url + "/__devcloud/control", { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify(command) })
      ).json()) as T,
    stop: () => stopProcess(cloud),
  };
}
