// A receipt built by the web application inside the real host reaches a network
// printer (a TCP listener on the loopback) byte for byte.
import assert from "node:assert/strict";
import { resolve } from "node:path";
import { after, before, describe, it } from "node:test";
import { runInThisContext } from "node:vm";
import { build } from "esbuild";
import type { WebDriver } from "selenium-webdriver";
import { callShell, openSession, preparePage, startEnvironment, waitFor, type Environment } from "./harness";
import { startPrinter } from "./loopbackPrinter";
import { RECEIPT_TIME_ZONE } from "./sampleReceipt";

/**
 * The receipt built in Node in the receipt's time zone. The printing modules make their
 * date formats when they load, in the zone in force then, so a copy of their own (bundled
 * here) is loaded and run while TZ names the receipt's zone; the zone this process had
 * comes back before anything else runs.
 */
async function receiptBuiltInNode(): Promise<Buffer> {
  const bundle = await build({
    entryPoints: [resolve("tests/e2e/sampleReceipt.ts")],
    bundle: true,
    format: "iife",
    globalName: "sampleReceipt",
    platform: "node",
    target: "node20",
    write: false,
    logLevel: "silent",
  });
  const zone = process.env.TZ;
  process.env.TZ = RECEIPT_TIME_ZONE;
  try {
    const receipt = runInThisContext(`${bundle.outputFiles[0].text}; sampleReceipt`) as typeof import("./sampleReceipt");
    return Buffer.from(receipt.sampleReceiptJob());
  } finally {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  }
}

describe("receipt printing through the real host", { timeout: 120000 }, () => {
  let environment: Environment;
  let driver: WebDriver;

  before(async () => {
    // The page formats the sale's date in the host's time zone.
    environment = await startEnvironment({ env: { TZ: RECEIPT_TIME_ZONE } });
    driver = await openSession(environment);
    await preparePage(driver, environment);
  });

  after(async () => {
    await driver?.quit().catch(() => undefined);
    await environment?.stop();
  });

  it("sends the receipt built in the page to a TCP printer on 127.0.0.1, byte for byte", async () => {
    const printer = await startPrinter();
    try {
      const sent = await callShell(driver, "printSampleReceipt", printer.port);
      assert.equal(sent.ok, true, JSON.stringify(sent));
      const { length, timeZone } = (sent as { value: { length: number; timeZone: string } }).value;
      assert.equal(timeZone, RECEIPT_TIME_ZONE);

      const [received] = await waitFor("the printed job", () => (printer.jobs.length > 0 ? printer.jobs : undefined));
      const expected = await receiptBuiltInNode();
      assert.equal(printer.jobs.length, 1);
      assert.equal(received.length, length);
      assert.ok(received.equals(expected), "the printer received other bytes than the receipt built in Node");
      // The job's tail, the cut (GS V 66 3), arrived too.
      assert.deepEqual([...received.subarray(-4)], [0x1d, 0x56, 66, 3]);
    } finally {
      printer.server.close();
    }
  });
});
