// Benchmark (reports, asserts nothing): scan to line on the sale screen in the real host
// with a 100,000-product catalogue while catalogue pages are being written (as a
// synchronisation applies them). Each scan is a keyboard-wedge burst typed by xdotool
// (4 ms between keys) of a product not yet in the sale; the page times it from the
// burst's last key (Enter, its own time stamp) to the DOM change that adds the line
// and to the next frame after it.
//   npm run bench:sale      (VARU_HOST_BIN selects the binary; VARU_BENCH_SCANS, VARU_BENCH_PRODUCTS)
import { openSession, preparePage, startEnvironment, waitFor } from "./harness";
import { eanOf } from "./sale-codes";
import { activateWindow, callSale, injectSale, wedge, type SaleView } from "./sale-steps";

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
    const step = Math.floor(products / (SCANS + 1));
    // On a busy machine xdotool may not keep a burst fast enough to read as a reader's;
    // such a burst stays typed in the code field: Escape empties it and the code goes again.
    let missed = 0;
    for (let n = 0; n < SCANS; n++) {
      for (let attempt = 0; ; attempt++) {
        wedge(environment, eanOf((n + 1) * step));
        const shown = await waitFor(`line ${n + 1}`, async () => (((await callSale(driver, "view")) as SaleView).rows.length >= n + 1 ? true : undefined), 3000).catch(() => false);
        if (shown) break;
        if (attempt === 5) throw new Error(`line ${n + 1} never showed; the screen: ${JSON.stringify(await callSale(driver, "view"))}`);
        missed++;
        environment.x("xdotool", "key", "Escape");
      }
      if ((n + 1) % 50 === 0) console.log(`  ${n + 1} scans`);
    }
    console.log(`bursts not read as a reader's (typed again): ${missed}`);
    await callSale(driver, "stopSyncLoad");
    const scans = (await callSale(driver, "takeScans")) as { dom: number; frame: number; fromHandled: number }[];
    console.log(`scan to line, ${scans.length} scans, catalogue pages written meanwhile:`);
    console.log(`  to the DOM change  ${percentiles(scans.map((s) => s.dom))}`);
    console.log(`  to the next frame  ${percentiles(scans.map((s) => s.frame))}`);
    console.log(`  from Enter handled ${percentiles(scans.map((s) => s.fromHandled))}`);
  } finally {
    await driver.quit().catch(() => undefined);
  }
} finally {
  await environment.stop();
}
