// Benchmark (reports, asserts nothing): scan to line on the sale screen in the real host
// with a 100,000-product catalogue while catalogue pages are being written (as a
// synchronisation applies them). Each scan is a keyboard-wedge burst typed by xdotool
// (4 ms between keys) of a product not yet in the sale. The headline figure is wall-clock:
// from xdotool having sent the burst's last key and ended (this process's Date.now()) to
// the task after the frame that draws the line (the page's Date.now(), the same clock).
// The page also times from the Enter's own time stamp and from its handling of the Enter,
// and the steps between, which show where the time goes: the keys reaching the page (one
// at a time, each after the page has handled the one before) or the page's own work.
// The reference, in the same run: as many scans again with no page being written.
// Last, the smallest repaint in the same web view (one character changed, to the task
// after its frame), set against the scans at rest from the Enter handled to the line painted;
// and, to show where the line's frame goes, emptying the focused code field alone.
//   npm run bench:sale      (VARU_HOST_BIN selects the binary; VARU_BENCH_SCANS, VARU_BENCH_PRODUCTS)
import { openSession, preparePage, startEnvironment, waitFor } from "./harness";
import { eanOf } from "./sale-codes";
import { activateWindow, callSale, injectSale, wedge, type SaleView } from "./sale-steps";

interface ScanTimes {
  dom: number;
  frame: number;
  fromHandled: number;
  wall: { firstKey: number; enterStamp: number; enterHandled: number; dom: number; frame: number; painted: number };
}

const SCANS = Number(process.env.VARU_BENCH_SCANS ?? 200);
const PRODUCTS = Number(process.env.VARU_BENCH_PRODUCTS ?? 100000);

function percentiles(values: number[]): string {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (p: number) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
  return `p50 ${at(50).toFixed(1)} ms, p95 ${at(95).toFixed(1)} ms, p99 ${at(99).toFixed(1)} ms, max ${sorted[sorted.length - 1].toFixed(1)} ms`;
}

const environment = await startEnvironment();
try {
  const driver = await openSession(environment);
  try {
    await driver.manage().setTimeouts({ script: 120000 });
    await preparePage(driver, environment);
    await injectSale(driver);
    const seeded = Date.now();
    const { products } = (await callSale(driver, "setup", PRODUCTS)) as { products: number };
    console.log(`catalogue: ${products} active products (seeded in ${((Date.now() - seeded) / 1000).toFixed(1)} s)`);
    await callSale(driver, "mount");
    await waitFor("the sale screen", async () => ((await callSale(driver, "view")) as SaleView).loaded || undefined, 30000);
    activateWindow(environment);
    await callSale(driver, "startSyncLoad", products - 2);
    const step = Math.floor(products / (2 * SCANS + 1));
    // On a busy machine xdotool may not keep a burst fast enough to read as a reader's;
    // such a burst stays typed in the code field: Escape empties it and the code goes again.
    let missed = 0;
    // When each burst left: just before xdotool starts and once it has sent the last key and ended.
    const sent: { before: number; after: number }[] = [];
    /** Scans products `first` to `first + SCANS - 1` (of the `step` spread), each a new line. */
    const scanRun = async (first: number) => {
      const lines = ((await callSale(driver, "view")) as SaleView).rows.length;
      for (let n = 0; n < SCANS; n++) {
        for (let attempt = 0; ; attempt++) {
          const before = Date.now();
          wedge(environment, eanOf((first + n + 1) * step));
          sent[first + n] = { before, after: Date.now() };
          const shown = await waitFor(
            `line ${lines + n + 1}`,
            async () => (((await callSale(driver, "view")) as SaleView).rows.length >= lines + n + 1 ? true : undefined),
            3000,
          ).catch(() => false);
          if (shown) break;
          if (attempt === 5) throw new Error(`line ${lines + n + 1} never showed; the screen: ${JSON.stringify(await callSale(driver, "view"))}`);
          missed++;
          environment.x("xdotool", "key", "Escape");
        }
        if ((n + 1) % 50 === 0) console.log(`  ${n + 1} scans`);
      }
    };
    await scanRun(0);
    await callSale(driver, "stopSyncLoad");
    const loaded = (await callSale(driver, "takeScans")) as ScanTimes[];
    await scanRun(SCANS);
    const atRest = (await callSale(driver, "takeScans")) as ScanTimes[];
    const scans = loaded;
    console.log(`bursts not read as a reader's (typed again): ${missed}`);
    console.log(`scan to line, ${scans.length} scans, catalogue pages written meanwhile:`);
    console.log(`  to the DOM change  ${percentiles(scans.map((s) => s.dom))}`);
    console.log(`  to the next frame  ${percentiles(scans.map((s) => s.frame))}`);
    console.log(`  from Enter handled ${percentiles(scans.map((s) => s.fromHandled))}`);
    console.log(`the same scans with no page being written (the reference), ${atRest.length} scans:`);
    console.log(`  to the next frame  ${percentiles(atRest.map((s) => s.frame))}`);
    console.log(`  from Enter handled ${percentiles(atRest.map((s) => s.fromHandled))}`);
    // From the Enter the page handled: the Enter's own time stamp can run ahead of the
    // page's clock on a loaded machine, which makes "to the next frame" come out negative.
    const at = (values: number[], p: number) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.ceil((p / 100) * values.length) - 1)];
    const handled = (list: ScanTimes[]) => list.map((s) => s.fromHandled);
    console.log(
      `  ratio while pages are written / at rest, from Enter handled: p50 ${(at(handled(scans), 50) / at(handled(atRest), 50)).toFixed(2)}x, ` +
        `p95 ${(at(handled(scans), 95) / at(handled(atRest), 95)).toFixed(2)}x`,
    );
    const repaints = (await callSale(driver, "benchRepaint", 100)) as number[];
    const restPainted = atRest.map((s) => s.wall.painted - s.wall.enterHandled);
    console.log(`the smallest repaint in the same view (one character, to the task after its frame): ${percentiles(repaints)}`);
    console.log(`  scans at rest, Enter handled to the line painted: ${percentiles(restPainted)}`);
    console.log(`  ratio p50 ${(at(restPainted, 50) / at(repaints, 50)).toFixed(2)}x, p95 ${(at(restPainted, 95) / at(repaints, 95)).toFixed(2)}x`);
    // Where the line's frame goes: it also empties the focused code field, which alone
    // costs this view far more than a character elsewhere.
    const emptied = (await callSale(driver, "benchFieldEmptied", 100)) as number[];
    console.log(`emptying the focused code field alone (to the task after its frame): ${percentiles(emptied)}`);
    if (scans.length === SCANS) {
      const pairs = scans.map((s, n) => ({ ...s.wall, ...sent[n] }));
      console.log("wall clock, the bench's and the page's Date.now():");
      console.log(`  last key sent (xdotool ended) to the line painted  ${percentiles(pairs.map((p) => p.painted - p.after))}`);
      console.log(`  last key sent to the line's frame                 ${percentiles(pairs.map((p) => p.frame - p.after))}`);
      console.log(`  xdotool started to ended                          ${percentiles(pairs.map((p) => p.after - p.before))}`);
      console.log(`  xdotool started to the first key handled          ${percentiles(pairs.map((p) => p.firstKey - p.before))}`);
      console.log(`  last key sent to Enter handled by the page        ${percentiles(pairs.map((p) => p.enterHandled - p.after))}`);
      console.log(`  Enter's time stamp minus last key sent            ${percentiles(pairs.map((p) => p.enterStamp - p.after))}`);
      console.log(`  Enter handled to the DOM change                   ${percentiles(pairs.map((p) => p.dom - p.enterHandled))}`);
      console.log(`  first key handled to Enter handled                ${percentiles(pairs.map((p) => p.enterHandled - p.firstKey))}`);
      console.log(`  DOM change to the line painted                    ${percentiles(pairs.map((p) => p.painted - p.dom))}`);
    }
  } finally {
    await driver.quit().catch(() => undefined);
  }
} finally {
  await environment.stop();
}
