// Benchmark (reports, asserts nothing): cold start of the real host to a usable login
// screen (a paired register), and the summed PSS of the host and its web processes
// with both windows (main and cliente) open.
//   npx tsx tests/e2e/register-bench.ts      (VARU_HOST_BIN selects the binary)
import { spawn, type ChildProcess } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { resolve } from "node:path";
import { By, type WebDriver } from "selenium-webdriver";
import { callShell, freePort, hostBinary, injectShell, openSession, startEnvironment, startProcess, stopProcess, waitFor, type Environment } from "./harness";

const RUNS = Number(process.env.VARU_BENCH_RUNS ?? 5);
const ENTER = "\uE007";

function children(pid: number): number[] {
  const found: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === pid) found.push(Number(entry), ...children(Number(entry)));
    } catch {
      // the process ended meanwhile
    }
  }
  return found;
}

function pssKb(pid: number): number {
  try {
    return Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
}

function processName(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
}

function hostPid(environment: Environment): number {
  const ids = environment.x("xdotool", "search", "--name", "^Varu PDV$").split("\n").filter((line) => line.trim() !== "");
  return ids.length === 1 ? Number(/= (\d+)/.exec(environment.x("xprop", "-id", ids[0], "_NET_WM_PID"))?.[1] ?? 0) : 0;
}

const loginReady = async (driver: WebDriver) =>
  (await driver.executeScript(
    "return document.querySelector('h1')?.textContent === 'Entrar no caixa' && document.activeElement?.name === 'pin'",
  )) === true;

async function startDevCloud(env: NodeJS.ProcessEnv): Promise<{ cloud: ChildProcess; url: string }> {
  const port = await freePort();
  const cloud = startProcess(resolve("node_modules/.bin/tsx"), ["tools/devcloud/main.ts", "--port", String(port), "--fresh", "--products", "2000"], env, ["ignore", "pipe", "ignore"]);
  let output = "";
  cloud.stdout!.on("data", (chunk: Buffer) => (output += chunk.toString()));
  await waitFor("the development cloud", () => (output.includes("devcloud: listening on") ? true : undefined), 30000);
  return { cloud, url: `http://127.0.0.1:${port}` };
}

const environment = await startEnvironment();
const devCloud = await startDevCloud(environment.env);
try {
  // Pair once through the screen; every later start is a paired register's cold start.
  let driver = await openSession(environment);
  await waitFor("the pairing screen", async () => ((await driver.executeScript("return document.querySelector('h1')?.textContent")) === "Parear este caixa" ? true : undefined), 15000);
  const { pairingCode } = (await (await fetch(devCloud.url + "/__devcloud/state")).json()) as { pairingCode: string };
  const server = await driver.findElement(By.css('input[name="server"]'));
  await server.clear();
  await server.sendKeys(devCloud.url);
  await (await driver.findElement(By.css('input[name="code"]'))).sendKeys(pairingCode, ENTER);
  await waitFor("the login screen after pairing", () => loginReady(driver).then((ok) => ok || undefined), 60000);
  await driver.quit();

  // Cold starts of the plain program (no WebDriver, whose session start costs seconds of
  // its own). A paired register synchronises right after it has shown its first screen,
  // so the cloud's log dates the login screen: its first API request comes a few
  // milliseconds after that screen was drawn (an upper bound of the start).
  const starts: number[] = [];
  for (let run = 0; run < RUNS; run++) {
    await waitFor("the previous host to end", () => (hostPid(environment) === 0 ? true : undefined), 15000);
    await fetch(devCloud.url + "/__devcloud/control", { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ action: "clear-requests" }) });
    const begin = Date.now();
    const host = spawn(hostBinary, [], { env: environment.env, stdio: "ignore" });
    const exited = new Promise((done) => host.once("exit", done));
    const firstCall = await waitFor(
      "the first synchronisation request",
      async () => {
        const { requests } = (await (await fetch(devCloud.url + "/__devcloud/requests")).json()) as { requests: { at: number; method: string; path: string }[] };
        return requests.find((r) => r.method !== "OPTIONS" && r.path.startsWith("/api/pdv/v1/"));
      },
      60000,
    );
    starts.push(firstCall.at - begin);
    const id = environment.x("xdotool", "search", "--name", "^Varu PDV$").split("\n").filter(Boolean)[0];
    environment.x("xdotool", "windowactivate", "--sync", id);
    environment.x("xdotool", "key", "--clearmodifiers", "alt+F4");
    await exited;
  }

  // Memory with both windows open, in a WebDriver session (which can open the second window).
  driver = await openSession(environment);
  await waitFor("the login screen", () => loginReady(driver).then((ok) => ok || undefined), 15000);
  await injectShell(driver, environment);
  await callShell(driver, "openDisplay");
  await waitFor("the window cliente", async () => ((await driver.getAllWindowHandles()).length === 2 ? true : undefined), 15000);
  await new Promise((settle) => setTimeout(settle, 3000));
  const host = hostPid(environment);
  const rows = [host, ...children(host)].map((pid) => ({ name: processName(pid), pss: pssKb(pid) }));
  const total = Math.round(rows.reduce((sum, r) => sum + r.pss, 0) / 1024);
  const memory = rows.map((r) => `  ${r.name.padEnd(22)} PSS ${Math.round(r.pss / 1024)} MB`).join("\n") + `\n  total                  PSS ${total} MB`;
  await driver.quit();

  const sorted = [...starts].sort((a, b) => a - b);
  console.log(`cold start to a usable login screen over ${RUNS} runs (ms): ${starts.map((t) => Math.round(t)).join(", ")}`);
  console.log(`  median ${Math.round(sorted[Math.floor(sorted.length / 2)])} ms (process start to the cloud receiving the first request that follows the login screen)`);
  console.log(`memory with main and cliente open (WEBKIT_DISABLE_DMABUF_RENDERER=1):\n${memory}`);
} finally {
  await stopProcess(devCloud.cloud);
  await environment.stop();
}
