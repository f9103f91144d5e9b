// Benchmark (reports, asserts nothing): cold start of the real host to the first
// paint of its page, and the resident memory of the host and its web processes.
//   npx tsx tests/e2e/startup-bench.ts      (VARU_HOST_BIN selects the binary)
import { spawn } from "node:child_process";
import { hostBinary, startEnvironment, waitFor, type Environment } from "./harness";
import { memoryReport } from "./processMemory";

const RUNS = Number(process.env.VARU_BENCH_RUNS ?? 5);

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
      memory = memoryReport(host.pid!, ["RSS", "PSS"]);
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
