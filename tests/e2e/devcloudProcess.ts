// The development cloud as a process of its own, as the README starts it, with
// its control API reached over HTTP.
import type { ChildProcess } from "node:child_process";
import { resolve } from "node:path";
import { freePort, startProcess, stopProcess, waitFor } from "./harness";

export interface DevCloudProcess {
  url: string;
  get<T>(path: string): Promise<T>;
  control<T = unknown>(command: Record<string, unknown>): Promise<T>;
  stop(): Promise<void>;
}

export async function startDevCloudProcess(env: NodeJS.ProcessEnv, options: { products: number; pageSize: number }): Promise<DevCloudProcess> {
  const port = await freePort();
  const args = ["tools/devcloud/main.ts", "--port", String(port), "--fresh", "--products", String(options.products), "--page-size", String(options.pageSize)];
  const cloud: ChildProcess = startProcess(resolve("node_modules/.bin/tsx"), args, env, ["ignore", "pipe", "pipe"]);
  let output = "";
  cloud.stdout!.on("data", (chunk: Buffer) => (output += chunk.toString()));
  cloud.stderr!.on("data", (chunk: Buffer) => (output += chunk.toString()));
  await waitFor("the development cloud", () => (output.includes("devcloud: listening on") ? true : undefined), 60000).catch(
    (error: Error) => {
      throw new Error(`${error.message}: ${output}`);
    },
  );
  const url = `http://127.0.0.1:${port}`;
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
