// Benchmark (reports, asserts nothing): cold start of the real host to the first
// paint of its page, and the resident memory of the host and its web processes.
//   npx tsx tests/e2e/startup-bench.ts      (VARU_HOST_BIN selects the binary)
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { hostBinary, startEnvironment, waitFor, type Environment } from "./harness";

const RUNS = Number(process.env.VARU_BENCH_RUNS ?? 5);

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

function memoryKb(pid: number, field: "VmRSS" | "Pss"): number {
  try {
    const file = field === "VmRSS" ? `/proc/${pid}/status` : `/proc/${pid}/smaps_rollup`;
    const match = new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(readFileSync(file, "utf8"));
    return match ? Number(match[1]) : 0;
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

// The page has painted once the start screen's dark text shows in the window.
function painted(environment: Environment, id: string): boolean {
  const minimum = environment.x("import", "-window", id, "-crop", "400x80+0+0", "-colorspace", "gray", "-format", "%[fx:minima]", "info:");
  const value = Number(minimum);
  return Number.isFinite(value) && minimum.trim() !== "" && value < 0.3;
}

const environment = await startEnvironment({ driver: false });
try {
  const starts: number[] = [];
  let memory = "";
  for (let run = 0; run < RUNS; run++) {
    const begin = performance.now();
    const host = spawn(hostBinary, [], { env: environment.env, stdio: "ignore" });
    const exited = new Promise((done) => host.once("exit", done));
    const id = await waitFor("the window", () => {
      const ids = environment.x("xdotool", "search", "--name", "^Varu PDV$").split("\n").filter(Boolean);
      return ids.length === 1 ? ids[0] : undefined;
    }, 15000);
    await waitFor("the first paint", () => (painted(environment, id) ? true : undefined), 15000);
    starts.push(performance.now() - begin);

    if (run === RUNS - 1) {
      await new Promise((settle) => setTimeout(settle, 3000));
      const pids = [host.pid!, ...children(host.pid!)];
      const rows = pids.map((pid) => ({ name: processName(pid), rss: memoryKb(pid, "VmRSS"), pss: memoryKb(pid, "Pss") }));
      const total = (key: "rss" | "pss") => Math.round(rows.reduce((sum, r) => sum + r[key], 0) / 1024);
      memory =
        rows.map((r) => `  ${r.name.padEnd(22)} RSS ${Math.round(r.rss / 1024)} MB, PSS ${Math.round(r.pss / 1024)} MB`).join("\n") +
        `\n  total                  RSS ${total("rss")} MB, PSS ${total("pss")} MB`;
    }
    environment.closeWindow(id);
    await exited;
  }
  const sorted = [...starts].sort((a, b) => a - b);
  console.log(`cold start to first paint over ${RUNS} runs (ms): ${starts.map((t) => Math.round(t)).join(", ")}`);
  console.log(`  median ${Math.round(sorted[Math.floor(sorted.length / 2)])} ms (includes screen polling, about 50 ms resolution)`);
  console.log(`memory after start, one window (WEBKIT_DISABLE_DMABUF_RENDERER=1):\n${memory}`);
} finally {
  await environment.stop();
}
