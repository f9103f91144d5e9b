// rasterizeLogo in Chromium: a real image decoder and canvas. The module is
// bundled with Vite and run on a blank page; nothing leaves the machine.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { offlineChromium, type OfflineChromium } from "../../testing/chromium";
import { bundleForPage } from "../../testing/pageModule";

let browser: OfflineChromium;
let page: Page;

beforeAll(async () => {
  const code = await bundleForPage(new URL("./raster.ts", import.meta.url), "raster");
  browser = await offlineChromium("varu-raster-");
  page = await browser.context.newPage();
  await page.addScriptTag({ content: code });
}, 60000);

afterAll(async () => {
  await browser?.close();
});

interface Printed {
  width: number;
  height: number;
  /** Share of black dots in the left and the right half. */
  left: number;
  right: number;
}

/** Draws a picture black on the left half and white on the right, then rasterises it. */
function printLogo(width: number, height: number, largura: number): Promise<Printed | null> {
  return page.evaluate(
    async ([w, h, l]) => {
      const canvas = document.createElement("canvas");
      canvas.width = w;
      canvas.height = h;
      const g = canvas.getContext("2d")!;
      g.fillStyle = "#fff";
      g.fillRect(0, 0, w, h);
      g.fillStyle = "#000";
      g.fillRect(0, 0, w / 2, h);
      const api = (window as unknown as { raster: typeof import("./raster") }).raster;
      const r = await api.rasterizeLogo(canvas.toDataURL("image/png"), l);
      if (!r) return null;
      const share = (from: number, to: number) => {
        let black = 0;
        for (let y = 0; y < r.height; y++) for (let x = from; x < to; x++) if (r.pixels[y * r.width + x]) black++;
        return black / ((to - from) * r.height);
      };
      return { width: r.width, height: r.height, left: share(0, Math.floor(r.width / 2) - 1), right: share(Math.ceil(r.width / 2) + 1, r.width) };
    },
    [width, height, largura] as const,
  );
}

describe("rasterizeLogo in a browser", () => {
  it.each([
    [1000, 500, 80, 345, 173],
    [1000, 500, 58, 230, 115],
    [200, 80, 80, 200, 80],
  ])("a %d x %d logo on %d mm paper prints %d x %d", async (w, h, largura, width, height) => {
    expect(await printLogo(w, h, largura)).toEqual({ width, height, left: 1, right: 0 });
  });

  it("gives no raster for a damaged data URL", async () => {
    const result = await page.evaluate(() => {
      const api = (window as unknown as { raster: typeof import("./raster") }).raster;
      return api.rasterizeLogo("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAE", 80);
    });
    expect(result).toBeNull();
  });
});
