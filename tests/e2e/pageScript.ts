// The test side of a page script (a tests/e2e/page-*.tsx that puts its functions on
// a global of the real host's page): injecting it, calling its functions, and
// waiting on the view it reads back.
import type { WebDriver } from "selenium-webdriver";
import { waitFor } from "./harness";
import { bundlePage } from "./pageBundle";

const bundles = new Map<string, Promise<string>>();

/** Runs the page script `entry` (bundled once per process) in the current page. */
export async function injectPage(driver: WebDriver, entry: string): Promise<void> {
  let bundled = bundles.get(entry);
  if (bundled === undefined) {
    bundled = bundlePage(entry);
    bundles.set(entry, bundled);
  }
  await driver.executeScript(await bundled);
}

/** Runs `<global>.<fn>(...args)` in the page; a rejection fails the step with its text. */
export async function callPage(driver: WebDriver, global: string, fn: string, ...args: unknown[]): Promise<unknown> {
  const settled = (await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     globalThis[arguments[0]][arguments[1]](...arguments[2]).then(
       (value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
    global,
    fn,
    args,
  )) as { ok: boolean; value?: unknown; error?: string };
  if (!settled.ok) throw new Error(`${global}.${fn}: ${settled.error}`);
  return settled.value;
}

/** `callPage` for the page script on `global`. */
export function pageCaller(global: string): (driver: WebDriver, fn: string, ...args: unknown[]) => Promise<unknown> {
  return (driver, fn, ...args) => callPage(driver, global, fn, ...args);
}

/**
 * A wait on what a page shows: `until(what, test, ms)` reads the view with `read` until
 * `test` passes and answers that view; a time-out says which view it read last.
 */
export function viewWaiter<V>(read: () => Promise<V>, defaultMs = 10000): (what: string, test: (view: V) => boolean, ms?: number) => Promise<V> {
  return async (what, test, ms = defaultMs) => {
    let last: V | undefined;
    try {
      return await waitFor(
        what,
        async () => {
          last = await read();
          return test(last) ? last : undefined;
        },
        ms,
      );
    } catch (error) {
      throw new Error(`${String(error)}; the screen: ${JSON.stringify(last)}`, { cause: error });
    }
  };
}
