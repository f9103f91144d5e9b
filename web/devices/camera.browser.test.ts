// The camera reader in Chromium on real pictures: a fake camera plays a video made
// here (an EAN-13 in view for 1.5 s, then a QR for 1.5 s, then another QR for a
// single frame), and the zxing-cpp WebAssembly detector, served from the page's
// own assets, reads them. Each code held in view is accepted once; the code seen
// in one frame only is not.
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type Page } from "playwright-core";
import { build, type Rolldown } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { chromiumLaunchOptions } from "../testing/chromium";
import { blankPicture, ean13Picture, qrPicture, y4mVideo } from "./testing/fakeVideo";

// A loopback address is a secure context, where the page may ask for the camera; every request is answered here.
const ORIGIN = "http://127.0.0.1:9";
const EAN = "7891000100103";
const QR = "Venda 0199a3b4-c5d6";
const ONCE = "VISTO-UMA-VEZ";
const FPS = 10;
const W = 320;
const H = 240;

let work: string;
let browser: Browser;
let page: Page;
const assets = new Map<string, { body: Buffer; type: string }>();
const requested: string[] = [];

declare global {
  interface Window {
    camera: typeof import("./camera");
    __cameraCodes: string[];
    __cameraStatuses: string[];
    __cameraStop?: () => void;
  }
}

async function bundlePage(): Promise<string> {
  const result = await build({
    configFile: false,
    logLevel: "silent",
    base: "./",
    build: {
      write: false,
      minify: false,
      assetsInlineLimit: 0,
      modulePreload: false,
      rollupOptions: { input: fileURLToPath(new URL("./testing/cameraPage.ts", import.meta.url)) },
    },
  });
  const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
  let entry = "";
  for (const item of outputs[0].output) {
    const body = Buffer.from(item.type === "chunk" ? item.code : item.source);
    const type = item.fileName.endsWith(".wasm") ? "application/wasm" : "text/javascript";
    assets.set("/" + item.fileName, { body, type });
    if (item.type === "chunk" && item.isEntry) entry = item.fileName;
  }
  return entry;
}

beforeAll(async () => {
  const entry = await bundlePage();
  work = await mkdtemp(join(tmpdir(), "varu-camera-"));
  const blank = blankPicture(W, H);
  const video = join(work, "camera.y4m");
  // 3 s of nothing while the detector loads, then each code with pauses between.
  await writeFile(
    video,
    y4mVideo(FPS, [
      [blank, 30],
      [ean13Picture(W, H, EAN), 15],
      [blank, 15],
      [qrPicture(W, H, QR), 15],
      [blank, 5],
      [qrPicture(W, H, ONCE), 1],
      [blank, 24],
    ]),
  );
  browser = await chromium.launch({
    ...chromiumLaunchOptions,
    args: [
      ...(chromiumLaunchOptions.args ?? []),
      "--use-fake-device-for-media-stream",
      "--use-fake-ui-for-media-stream",
      `--use-file-for-fake-video-capture=${video}`,
      "--autoplay-policy=no-user-gesture-required",
    ],
  });
  const context = await browser.newContext();
  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    requested.push(url.href);
    if (url.origin !== ORIGIN) return route.abort();
    if (url.pathname === "/") {
      return route.fulfill({
        contentType: "text/html",
        body: `<!doctype html><video id="v" muted playsinline></video><script type="module" src="./${entry}"></script>`,
      });
    }
    const asset = assets.get(url.pathname);
    return asset ? route.fulfill({ contentType: asset.type, body: asset.body }) : route.fulfill({ status: 404 });
  });
  page = await context.newPage();
  await page.goto(ORIGIN + "/");
  await page.waitForFunction(() => window.camera !== undefined);
}, 60000);

afterAll(async () => {
  await browser?.close();
  if (work) await rm(work, { recursive: true, force: true });
});

describe("camera reader in Chromium", () => {
  it("accepts each code in view once, not the one seen in a single frame, and stops with the camera off", async () => {
    await page.evaluate(async () => {
      window.__cameraCodes = [];
      window.__cameraStatuses = [];
      const video = document.getElementById("v") as HTMLVideoElement;
      window.__cameraStop = await window.camera.startCameraReader(
        video,
        (code) => window.__cameraCodes.push(code),
        (text) => window.__cameraStatuses.push(text),
      );
    });
    expect(await page.evaluate(() => window.__cameraStatuses)).toEqual([]);
    // The fake camera plays the video in a loop. On a slow start the detector may miss the
    // EAN of the first turn and read that turn's QR before it: each turn's QR is then a new
    // appearance and counts again. So wait for a QR read after an EAN, then past the single
    // frame that follows it.
    await page.waitForFunction(
      ({ ean, qr }) => {
        const codes = window.__cameraCodes;
        return codes.at(-1) === qr && codes.at(-2) === ean;
      },
      { ean: EAN, qr: QR },
      { timeout: 30000, polling: 50 },
    );
    await page.waitForTimeout(2500);
    const state = await page.evaluate(() => {
      window.__cameraStop!();
      const video = document.getElementById("v") as HTMLVideoElement;
      return { codes: [...window.__cameraCodes], attached: video.srcObject !== null };
    });
    expect(state.codes.slice(-2)).toEqual([EAN, QR]);
    expect(state.codes.length === 2 || (state.codes.length === 3 && state.codes[0] === QR)).toBe(true);
    expect(state.codes).not.toContain(ONCE);
    expect(state.attached).toBe(false);
    await page.waitForTimeout(1000);
    expect(await page.evaluate(() => window.__cameraCodes.length)).toBe(state.codes.length);
    // The WebAssembly came from the page's own assets; nothing else was asked for.
    expect(requested.filter((url) => url.endsWith(".wasm"))).toHaveLength(1);
    expect(requested.every((url) => url.startsWith(ORIGIN))).toBe(true);
  }, 60000);
});
