// The style sheet, bundled fonts and brand theme in Chromium: a themed dialog over the
// start screen, photographed into test-artifacts/.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { REPO_ROOT, fixtureForFile, focusedId } from "./testing/browserFixture/harness";
import { brandThemeVariables } from "../styles/brandTheme";

const STORE_COLOUR = "#c2410c";
const SCREENSHOT = join(REPO_ROOT, "test-artifacts", "dialogo-tematizado.png");

const fixture = fixtureForFile();
let page: Page;
beforeAll(async () => {
  page = await fixture.open("tema", { cor: STORE_COLOUR });
  await page.evaluate(() => document.fonts.ready);
}, 60000);

function computed(selector: string, property: string): Promise<string> {
  return page.evaluate(([s, p]) => getComputedStyle(document.querySelector(s) as Element).getPropertyValue(p), [selector, property] as const);
}

/** A colour text as the browser computes it, to compare with computed colours. */
function resolved(colour: string): Promise<string> {
  return page.evaluate((c) => {
    const probe = document.createElement("i");
    probe.style.color = c;
    document.body.append(probe);
    const value = getComputedStyle(probe).color;
    probe.remove();
    return value;
  }, colour);
}

describe("themed dialog over the start screen", () => {
  it("loads Geist, Geist Mono and Bebas Neue from the bundle and nothing from elsewhere", async () => {
    const loaded = await page.evaluate(() => [...new Set([...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family))].sort());
    expect(loaded).toEqual(['"Bebas Neue"', '"Geist Mono Variable"', '"Geist Variable"'].map((f) => f.replaceAll('"', "")).sort());
    expect(await page.evaluate(() => ['16px "Geist Variable"', '16px "Geist Mono Variable"', '16px "Bebas Neue"'].map((f) => document.fonts.check(f)))).toEqual(
      [true, true, true],
    );

    const origins = new Set(fixture.requests.map((url) => new URL(url).host));
    expect([...origins].every((host) => host.startsWith("127.0.0.1:"))).toBe(true);
    const fontFiles = fixture.requests.filter((url) => /\.woff2?$/.test(url)).map((url) => url.replace(/^.*\//, ""));
    expect(fontFiles.some((f) => f.startsWith("geist-latin-wght-normal"))).toBe(true);
    expect(fontFiles.some((f) => f.startsWith("geist-mono-latin-wght-normal"))).toBe(true);
    expect(fontFiles.some((f) => f.startsWith("bebas-neue-latin-400-normal"))).toBe(true);
  });

  it("uses the display font for the title, mono for buttons and sans for the page", async () => {
    expect(await computed(".modal h2", "font-family")).toMatch(/^"Bebas Neue"/);
    expect(await computed(".modal h2", "text-transform")).toBe("uppercase");
    expect(await computed("#confirmar", "font-family")).toMatch(/^"Geist Mono Variable"/);
    expect(await computed("body", "font-family")).toMatch(/^"Geist Variable"/);
  });

  it("writes the store's brand variables on the root and the primary button follows them", async () => {
    const expected = brandThemeVariables(STORE_COLOUR);
    for (const [name, value] of Object.entries(expected)) {
      expect(await computed(":root", name)).toBe(value);
    }
    expect(await computed("#confirmar", "background-color")).toBe(await resolved(expected["--brand"]));
    expect(await computed("#confirmar", "color")).toBe(await resolved(expected["--on-brand"]));
  });

  it("masks the PIN digits and focuses the list's active option first", async () => {
    expect(await computed("input[data-pin]", "-webkit-text-security")).toBe("disc");
    expect(await focusedId(page)).toBe("opção Sangria");
  });

  it("is photographed into test-artifacts", async () => {
    await mkdir(join(REPO_ROOT, "test-artifacts"), { recursive: true });
    const png = await page.screenshot({ path: SCREENSHOT });
    expect(png.subarray(1, 4).toString("latin1")).toBe("PNG");
  });

  it("recolours the open screen at once when the store's colour changes", async () => {
    // Without motion the colour change needs no transition time.
    await page.emulateMedia({ reducedMotion: "reduce" });
    expect(await computed(":root", "--t-fast")).toBe("0s");
    await page.evaluate(() => window.__tema("#ffcc00"));
    const expected = brandThemeVariables("#ffcc00");
    expect(await computed("#confirmar", "background-color")).toBe(await resolved(expected["--brand"]));
    expect(await computed("#confirmar", "color")).toBe(await resolved(expected["--on-brand"]));
  });
});
