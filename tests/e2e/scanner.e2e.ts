// The serial barcode reader of the real host on a pseudo-terminal pair: a line
// written on the other end arrives in the page as "varu-scanner", and closing
// the other end ends the reader with exactly one "varu-scanner-erro".
import assert from "node:assert/strict";
import type { ChildProcess } from "node:child_process";
import { closeSync, openSync, writeSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import type { WebDriver } from "selenium-webdriver";
import {
  callShell,
  injectShell,
  openSession,
  startEnvironment,
  startProcess,
  stopProcess,
  waitFor,
  type Environment,
} from "./harness";

interface Seen {
  codes: string[];
  errors: string[];
}

/** socat joins two pseudo-terminals; it names both on its error output. */
async function startPtyPair(environment: Environment): Promise<{ socat: ChildProcess; reader: string; device: string }> {
  const socat = startProcess("socat", ["-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"], environment.env, ["ignore", "ignore", "pipe"]);
  let text = "";
  socat.stderr!.on("data", (chunk: Buffer) => (text += chunk.toString()));
  const [reader, device] = await waitFor("the pseudo-terminal pair", () => {
    const names = [...text.matchAll(/PTY is (\S+)/g)].map((m) => m[1]);
    return names.length === 2 && text.includes("starting data transfer loop") ? names : undefined;
  });
  return { socat, reader, device };
}

describe("serial barcode reader through the real host", { timeout: 120000 }, () => {
  let environment: Environment;
  let driver: WebDriver;

  const seen = async () => ((await callShell(driver, "scannerSeen")) as { value: Seen }).value;

  before(async () => {
    environment = await startEnvironment();
    driver = await openSession(environment);
    await waitFor("the start screen", async () =>
      (await driver.executeScript("return document.body.innerText")) === "Abrindo o caixa…" ? true : undefined,
    );
    await injectShell(driver, environment);
  });

  after(async () => {
    await driver?.quit().catch(() => undefined);
    await environment?.stop();
  });

  it("delivers a written line as varu-scanner and a closed device as one varu-scanner-erro", async () => {
    const pair = await startPtyPair(environment);
    let device: number | undefined;
    try {
      const started = await callShell(driver, "startScanner", pair.reader);
      assert.deepEqual(started, { ok: true, value: "undefined" });
      assert.deepEqual(await seen(), { codes: [], errors: [] }, "the start is not refused");

      device = openSync(pair.device, "r+");
      writeSync(device, "7891000315507\r\n");
      writeSync(device, Buffer.from("  PÃO-ção 42 \n", "utf8"));
      const codes = await waitFor("the scanned lines", async () => {
        const now = await seen();
        return now.codes.length >= 2 ? now.codes : undefined;
      });
      assert.deepEqual(codes, ["7891000315507", "PÃO-ção 42"]);

      // Closing the other end: the device goes away under the reader.
      closeSync(device);
      device = undefined;
      await stopProcess(pair.socat);
      const errors = await waitFor("the reader's error", async () => {
        const now = await seen();
        return now.errors.length > 0 ? now.errors : undefined;
      });
      assert.deepEqual(errors, [`leitor serial em ${pair.reader} parou`]);
      // The reader has ended: no second error follows.
      await driver.sleep(1000);
      assert.deepEqual(await seen(), { codes: ["7891000315507", "PÃO-ção 42"], errors: [`leitor serial em ${pair.reader} parou`] });
    } finally {
      if (device !== undefined) closeSync(device);
      await callShell(driver, "stopScanner");
      await stopProcess(pair.socat);
    }
  });
});
