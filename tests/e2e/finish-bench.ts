// Benchmark (reports, asserts nothing): "Finalizar venda" to the next sale ready on the
// sale screen in the real host, for a 50-line sale paid in cash, without printing and
// without fiscal calls. Each round stages the sale, mounts the screen on it and opens the
// payment screen; the page times Enter on "Finalizar venda" to the first frame that shows
// the empty next sale with the dialog gone, and to the task after it. The headline
// presses Enter with the screen at rest (the dialog's opening animation over and its
// opening reads answered), as it is when an operator gets there after choosing the method
// and the amount; the second figure presses it as soon as the option shows.
// Then the day grows: the reads of the X/Z report (the open session and its totals) after
// 200, 2,000 and 10,000 sales of 8 lines, and finishing again after 2,000, each against
// its figure on a fresh day and against one committed kv write in the same run. Last,
// the memory of the host and its processes (PSS) after 100 and after 1,000 more sales
// of 5 lines sold on the screen as an operator does (codes typed, paid in cash, the
// screen never mounted again), the first figure the reference, with each process's PSS
// after 100, 400, 700 and 1,000 sales, and its anonymous memory (what it allocated itself:
// PSS also moves with the other programs that map its libraries, such as other web views).
//   npm run bench:finish     (VARU_HOST_BIN selects the binary; VARU_BENCH_ROUNDS, VARU_BENCH_LINES;
//                             VARU_BENCH_ONLY=memory runs only the memory part, on a fresh day)
import type { WebDriver } from "selenium-webdriver";
import { startDevCloudProcess } from "./devcloudProcess";
import { openSession, preparePage, startEnvironment } from "./harness";
import { callPayment, mountSale } from "./payment-steps";
import { memoryReport, totalKb } from "./processMemory";

interface Round {
  /** Enter to the next sale in the page's document (the screen's work), before any frame. */
  dom: number;
  frame: number;
  painted: number;
}

const ROUNDS = Number(process.env.VARU_BENCH_ROUNDS ?? 30);
const LINES = Number(process.env.VARU_BENCH_LINES ?? 50);
const MEMORY_ONLY = process.env.VARU_BENCH_ONLY === "memory";

function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

function percentiles(values: number[]): string {
  return `p50 ${percentile(values, 50).toFixed(1)} ms, p95 ${percentile(values, 95).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms`;
}

const ratio = (value: number, reference: number) => `${(value / reference).toFixed(2)}x`;

const environment = await startEnvironment();
const cloud = await startDevCloudProcess(environment.env, { products: 10, pageSize: 1000 });
try {
  const driver = await openSession(environment);
  try {
    await driver.manage().setTimeouts({ script: 600000 });
    await preparePage(driver, environment);
    const { pairingCode } = await cloud.get<{ pairingCode: string }>("/__devcloud/state");
    await mountSale(driver, environment, {
      serverUrl: cloud.url,
      code: pairingCode,
      printerPort: 9,
      tef: { reqDir: "/nonexistent", respDir: "/nonexistent", timeoutMs: 3000 },
      quiet: true,
    });
    if (!MEMORY_ONLY) await finishingAndDay(driver);
    await memoryOverADay(driver);
  } finally {
    await driver.quit().catch(() => undefined);
  }
} finally {
  await cloud.stop();
  await environment.stop();
}

async function finishingAndDay(driver: WebDriver): Promise<void> {
  // The first rounds warm the page's code and the database up.
  await callPayment(driver, "benchFinish", 3, LINES);
  const rest = (await callPayment(driver, "benchFinish", ROUNDS, LINES, true)) as Round[];
  console.log(`"Finalizar venda" to the next sale ready, ${LINES}-line sale, ${rest.length} rounds, Enter with the screen at rest:`);
  console.log(`  to its document  ${percentiles(rest.map((r) => r.dom))}`);
  console.log(`  to its frame     ${percentiles(rest.map((r) => r.frame))}`);
  console.log(`  to it drawn      ${percentiles(rest.map((r) => r.painted))}`);
  console.log("database calls of the last round, from Enter on:\n  " + ((await callPayment(driver, "benchCalls")) as string[]).join("\n  "));
  const opening = (await callPayment(driver, "benchFinish", ROUNDS, LINES, false)) as Round[];
  console.log(`the same with Enter as soon as the option shows (the dialog still opening, its reads in flight):`);
  console.log(`  to its frame     ${percentiles(opening.map((r) => r.frame))}`);
  console.log(`  to it drawn      ${percentiles(opening.map((r) => r.painted))}`);
  const writes = (await callPayment(driver, "benchWrite", ROUNDS)) as number[];
  console.log(`for comparison, one committed kv write from the page: ${percentiles(writes)}`);

  // The day grows.
  const reads: { sales: number; times: number[] }[] = [];
  let filled = (await callPayment(driver, "benchFillDay", 0, 8)) as number;
  for (const target of [200, 2_000, 10_000]) {
    const sales = (await callPayment(driver, "benchFillDay", Math.max(0, target - filled), 8)) as number;
    filled = sales;
    reads.push({ sales, times: (await callPayment(driver, "benchCashReads", ROUNDS)) as number[] });
    if (target !== 2_000) continue;
    const later = (await callPayment(driver, "benchFinish", ROUNDS, LINES, true)) as Round[];
    const fresh = percentile(
      rest.map((r) => r.frame),
      50,
    );
    console.log(`"Finalizar venda" after ${sales} sales in the session, Enter at rest, to its frame: ${percentiles(later.map((r) => r.frame))}`);
    console.log(
      `  p50 against the fresh day's ${fresh.toFixed(1)} ms: ${ratio(
        percentile(
          later.map((r) => r.frame),
          50,
        ),
        fresh,
      )}`,
    );
  }
  const write = percentile((await callPayment(driver, "benchWrite", ROUNDS)) as number[], 50);
  const first = percentile(reads[0].times, 50);
  console.log(`X/Z report's reads (open session and its totals), ${ROUNDS} rounds each; a kv write p50 ${write.toFixed(1)} ms:`);
  for (const { sales, times } of reads) {
    const p50 = percentile(times, 50);
    console.log(`  after ${sales} sales: ${percentiles(times)}; p50 ${ratio(p50, first)} the ${reads[0].sales}-sale figure, ${ratio(p50, write)} a kv write`);
  }
}

async function memoryOverADay(driver: WebDriver): Promise<void> {
  // Memory over a day's sales, sold on the screen as it stays mounted (after the day above).
  const [window] = environment.x("xdotool", "search", "--name", "^Varu PDV$").split("\n").filter(Boolean);
  const pid = Number(/= (\d+)/.exec(environment.x("xprop", "-id", window, "_NET_WM_PID"))?.[1] ?? 0);
  let sold = 0;
  await callPayment(driver, "remount");
  const sellUpTo = async (count: number) => {
    for (; sold < count; sold += 50) await callPayment(driver, "benchSellOnScreen", Math.min(50, count - sold), 5);
    // Let the page's collector and the host settle before reading the figure.
    await new Promise((settle) => setTimeout(settle, 5000));
  };
  console.log("memory (PSS and anonymous, the host and its processes) over sales of 5 lines sold on the screen:");
  const totals: Record<number, { pss: number; anon: number }> = {};
  for (const count of [100, 400, 700, 1_000]) {
    await sellUpTo(count);
    console.log(`after ${count.toLocaleString("en")} sales:\n${memoryReport(pid, ["PSS", "Anon"])}`);
    totals[count] = { pss: totalKb(pid, "PSS"), anon: totalKb(pid, "Anon") };
  }
  const [first, last] = [totals[100], totals[1_000]];
  console.log(`  ratio after 1,000 / after 100: PSS ${(last.pss / first.pss).toFixed(3)}x, anonymous ${(last.anon / first.anon).toFixed(3)}x`);
}
