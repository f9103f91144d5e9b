import { describe, expect, it } from "vitest";
import { imageToRaster, logoSize, rasterizeLogo } from "./raster";

describe("imageToRaster", () => {
  it.each<[string, number[], boolean]>([
    ["pure red (luminance 76.245)", [255, 0, 0, 255], true],
    ["pure green (luminance 149.685)", [0, 255, 0, 255], false],
    ["black", [0, 0, 0, 255], true],
    ["white", [255, 255, 255, 255], false],
    ["black with alpha 127", [0, 0, 0, 127], false],
    ["black with alpha 128", [0, 0, 0, 128], true],
    ["grey 127", [127, 127, 127, 255], true],
    ["grey 128", [128, 128, 128, 255], false],
  ])("%s", (_, rgba, black) => {
    expect(imageToRaster(rgba, 1, 1)).toEqual({ width: 1, height: 1, pixels: [black] });
  });

  it("keeps row order and counts missing components of a short buffer as 255", () => {
    // 3 x 2: black, white, black / black, then alpha missing (opaque), then nothing (white).
    const rgba = [0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0];
    expect(imageToRaster(rgba, 3, 2).pixels).toEqual([true, false, true, true, true, false]);
  });

  it("takes another threshold", () => {
    expect(imageToRaster([0, 255, 0, 255], 1, 1, 150).pixels).toEqual([true]);
  });
});

describe("logoSize", () => {
  it.each([
    [1000, 500, 80, 345, 173],
    [1000, 500, 58, 230, 115],
    [200, 80, 80, 200, 80],
    [200, 80, 58, 200, 80],
    [5000, 2, 80, 345, 1],
    // 700 x 0.345 is exactly 241.5: rounded up, not lost to a binary fraction.
    [1000, 700, 80, 345, 242],
    [1000, 300, 80, 345, 104],
  ])("%d x %d on %d mm prints %d x %d", (w, h, largura, width, height) => {
    expect(logoSize(w, h, largura)).toEqual({ width, height });
  });
});

describe("rasterizeLogo", () => {
  it.each([[undefined], [null], [""]])("gives no raster without a logo (%j)", async (logo) => {
    await expect(rasterizeLogo(logo, 80)).resolves.toBeNull();
  });

  it("gives no raster when the image cannot be decoded here", async () => {
    await expect(rasterizeLogo("data:image/png;base64,AAAA", 80)).resolves.toBeNull();
  });
});
