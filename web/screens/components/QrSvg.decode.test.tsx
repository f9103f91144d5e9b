// A QR drawn by QrSvg, painted by the system's Chromium and read back by zbar.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { offlineChromium, type OfflineChromium } from "../../testing/chromium";
import { QrSvg } from "./QrSvg";
import { buildPixBrCode } from "../../payments/pixBrCode";

let browser: OfflineChromium;

// Starting Chromium takes far longer than the default hook time on a busy machine.
beforeAll(async () => {
  browser = await offlineChromium("varu-qrsvg-");
}, 60_000);

afterAll(async () => {
  await browser?.close();
});

async function paintAndDecode(text: string, size: number): Promise<string> {
  const page = await browser.context.newPage();
  try {
    const svg = renderToStaticMarkup(<QrSvg text={text} size={size} label="QR" />);
    await page.setContent(`<!doctype html><body style="margin:0;background:#fff">${svg}</body>`);
    const png = join(browser.folder, "qr.png");
    writeFileSync(png, await page.locator("svg").screenshot());
    return execFileSync("zbarimg", ["--raw", "-q", "-Sbinary", png]).toString("latin1").replace(/\n$/, "");
  } finally {
    await page.close();
  }
}

describe("QrSvg read back by a decoder", () => {
  it.each([
    [
      "a static charge with amount and txid",
      {
        key: "3f1b2c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d",
        merchantName: "Padaria São João & Cia Ltda.",
        merchantCity: "São Paulo",
        amountCents: 4990,
        txid: "VARU0123456789ABCDEFGHIJK",
      },
      240,
    ],
    ["the smallest code", { key: "+5511988881234" }, 240],
    [
      "a long code",
      {
        key: "x".repeat(30),
        description: "d".repeat(40),
        amountCents: 123456789,
        merchantName: "N".repeat(30),
        merchantCity: "C".repeat(20),
        txid: "T".repeat(25),
      },
      320,
    ],
  ])("%s decodes to the exact BR Code", async (_name, input, size) => {
    const code = buildPixBrCode(input);
    expect(await paintAndDecode(code, size)).toBe(code);
  });
});
