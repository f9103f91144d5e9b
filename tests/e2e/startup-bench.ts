// Benchmark (reports, asserts nothing): cold start of the real host to the first
// paint of its page, set against the least a web-view program does (tests/e2e/startup:
// one maximised GTK window, a WebKitGTK view, a local page), which the benchmark
// builds and starts the same way, alternating with the host; and the resident memory
// of the host and its web processes.
//   npm run bench:startup      (VARU_HOST_BIN selects the binary, VARU_BENCH_RUNS the runs of each)
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { hostBinary, startEnvironment, waitFor, type Environment } from "./harness";
import { memoryReport } from "./processMemory";

const RUNS = Number(process.env.VARU_BENCH_RUNS ?? 5);

// The page has painted once the start screen's dark text shows in the window.
function painted(environment: Environment, id: string): boolean {
  const minimum = environment.x("import", "-window", id, "-crop", "400x80+0+0", "-colorspace", "gray", "-format", "%[fx:minima]", "info:");
  const value = Number(minimum);
  return Number.isFinite(value) && minimum.trim() !== "" && value < 0.3;
}

/** Builds the minimal web-view program; answers its path. */
function buildMinimalWebView(): string {
  const out = join(mkdtempSync(join(tmpdir(), "varu-minimal-webview-")), "minimal-webview");
  const flags = spawnSync("pkg-config", ["--cflags", "--libs", "webkit2gtk-4.1"], { encoding: "utf8" });
  if (flags.status !== 0) throw new Error(`pkg-config: ${flags.stderr}`);
  const cc = spawnSync("cc", ["-O2", "-o", out, resolve("tests/e2e/startup/minimal-webview.c"), ...flags.stdout.trim().split(/\s+/)], { encoding: "utf8" });
  if (cc.status !== 0) throw new Error(`cc: ${cc.stderr}`);
  return out;
}

const MINIMAL_TITLE = "Varu minimal web view";

/** Starts a program and times it to its window's first paint; closes it again. */
async function coldStart(
  environment: Environment,
  start: () => ChildProcess,
  title: string,
  beforeClose?: (child: ChildProcess) => Promise<void>,
): Promise<number> {
  const begin = performance.now();
  const child = start();
  const exited = new Promise((done) => child.once("exit", done));
  const id = await waitFor("the window", () => {
    const ids = environment.x("xdotool", "search", "--name", `^${title}$`).split("\n").filter(Boolean);
    return ids.length === 1 ? ids[0] : undefined;
  }, 15000);
  await waitFor("the first paint", () => (painted(environment, id) ? true : undefined), 15000);
  const took = performance.now() - begin;
  await beforeClose?.(child);
  environment.closeWindow(id);
  await exited;
  return took;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const environment = await startEnvironment({ driver: false });
try {
  const minimal = buildMinimalWebView();
  const page = pathToFileURL(resolve("tests/e2e/startup/minimal-page.html")).href;
  const starts: number[] = [];
  const references: number[] = [];
  let memory = "";
  for (let run = 0; run < RUNS; run++) {
    references.push(
      await coldStart(environment, () => spawn(minimal, [MINIMAL_TITLE, page], { env: environment.env, stdio: "ignore" }), MINIMAL_TITLE),
    );
    starts.push(
      await coldStart(
        environment,
        () => spawn(hostBinary, [], { env: environment.env, stdio: "ignore" }),
        "Varu PDV",
        async (host) => {
          if (run !== RUNS - 1) return;
          await new Promise((settle) => setTimeout(settle, 3000));
          memory = memoryReport(host.pid!, ["RSS", "PSS"]);
        },
      ),
    );
  }
  const list = (values: number[]) => values.map((t) => Math.round(t)).join(", ");
  console.log(`cold start to first paint, ${RUNS} runs of each, alternating (screen polling, about 50 ms resolution):`);
  console.log(`  register           ${list(starts)} ms; median ${Math.round(median(starts))} ms`);
  console.log(`  minimal web view   ${list(references)} ms; median ${Math.round(median(references))} ms`);
  console.log(`  ratio of the medians ${(median(starts) / median(references)).toFixed(2)}x`);
  console.log(`memory after start, one window (WEBKIT_DISABLE_DMABUF_RENDERER=1):\n${memory}`);
} finally {
  await environment.stop();
}
