// Builds the fixture page with Vite, serves it on 127.0.0.1 and drives it with the
// system's Chromium through playwright-core. Nothing leaves the loopback interface.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import type { BrowserContext, Page } from "playwright-core";
import { build, preview, type PreviewServer } from "vite";
import { afterAll, beforeAll } from "vitest";
import { launchChromium } from "../../../testing/chromium";

const FIXTURE_ROOT = fileURLToPath(new URL(".", import.meta.url));
export const REPO_ROOT = fileURLToPath(new URL("../../../../", import.meta.url));

export interface FixtureSession {
  /** Every URL the pages asked for, in order. */
  readonly requests: string[];
  /**
   * A fresh page showing the scene, once the scene has rendered; `prepare` runs on
   * the page before it loads (to expose a binding, for instance).
   */
  open(scene: string, query?: Record<string, string>, prepare?: (page: Page) => Promise<void>): Promise<Page>;
  close(): Promise<void>;
}

async function startFixture(): Promise<FixtureSession> {
  const work = await mkdtemp(join(tmpdir(), "varu-look-"));
  const outDir = join(work, "dist");
  let server: PreviewServer | undefined;
  let context: BrowserContext | undefined;
  try {
    const shared = { root: FIXTURE_ROOT, configFile: false as const, logLevel: "silent" as const };
    await build({
      ...shared,
      base: "./",
      plugins: [react()],
      define: { __APP_VERSION__: JSON.stringify("0.0.0-teste") },
      build: { outDir, emptyOutDir: true, assetsInlineLimit: 0 },
    });
    server = await preview({
      ...shared,
      build: { outDir },
      preview: { host: "127.0.0.1", port: 0, strictPort: true, open: false },
    });
    const address = server.httpServer.address();
    if (address === null || typeof address === "string") throw new Error("servidor sem porta");
    const base = `http://127.0.0.1:${address.port}/`;

    context = await launchChromium(join(work, "perfil"), { viewport: { width: 1280, height: 800 } });
    const requests: string[] = [];
    await context.route("**/*", (route) => {
      const url = route.request().url();
      requests.push(url);
      return url.startsWith(base) ? route.continue() : route.abort();
    });

    const openContext = context;
    const openServer = server;
    return {
      requests,
      async open(scene, query = {}, prepare) {
        const page = await openContext.newPage();
        await prepare?.(page);
        const search = new URLSearchParams({ cena: scene, ...query });
        await page.goto(`${base}?${search}`);
        await page.waitForSelector("#root > *");
        return page;
      },
      async close() {
        await openContext.close();
        await openServer.close();
        await rm(work, { recursive: true, force: true });
      },
    };
  } catch (error) {
    await context?.close();
    await server?.close();
    await rm(work, { recursive: true, force: true });
    throw error;
  }
}

/**
 * The fixture of one test file: started before its tests (the build takes a while)
 * and closed after them. Use it from the tests and the file's own later hooks.
 */
export function fixtureForFile(): FixtureSession {
  let session: FixtureSession | undefined;
  beforeAll(async () => {
    session = await startFixture();
  }, 60000);
  afterAll(async () => {
    await session?.close();
  });
  const started = (): FixtureSession => {
    if (!session) throw new Error("fixture ainda não iniciada");
    return session;
  };
  return {
    get requests() {
      return started().requests;
    },
    open: (scene, query, prepare) => started().open(scene, query, prepare),
    close: () => started().close(),
  };
}

/**
 * Which element has the focus: its id, "opção <label>" for a list option, "dialog" for
 * the dialog box itself, "" for none.
 */
export function focusedId(page: Page): Promise<string> {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return "";
    const role = el.getAttribute("role");
    if (role === "dialog") return "dialog";
    if (role === "option") return `opção ${el.querySelector("span")?.textContent ?? ""}`;
    return el.id;
  });
}

/** What the fixture page logged: callbacks and the keys that reached the window. */
export function registro(page: Page): Promise<string[]> {
  return page.evaluate(() => window.__registro);
}
