// Node-side steps of the runs that drive the sale screen through
// tests/e2e/page-sale-actions.tsx: loading the page script and calling it.
import type { WebDriver } from "selenium-webdriver";
import { waitFor } from "./harness";
import { bundlePage } from "./pageBundle";
import type { SaleView } from "./sale-steps";

/** Loads tests/e2e/page-sale-actions.tsx into the page as `varuSaleActions`. */
export async function injectSaleActions(driver: WebDriver): Promise<void> {
  await driver.executeScript(await bundlePage("tests/e2e/page-sale-actions.tsx"));
}

/** Runs `varuSaleActions.<fn>(...args)` in the page; a rejection fails the step with its text. */
export async function callSaleActions(driver: WebDriver, fn: string, ...args: unknown[]): Promise<unknown> {
  const settled = (await driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     globalThis.varuSaleActions[arguments[0]](...arguments[1]).then(
       (value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
    fn,
    args,
  )) as { ok: boolean; value?: unknown; error?: string };
  if (!settled.ok) throw new Error(`varuSaleActions.${fn}: ${settled.error}`);
  return settled.value;
}

/** Waits until the sale screen's view passes `test`; a time-out names the screen as it last was. */
export async function untilView(view: () => Promise<SaleView>, what: string, test: (v: SaleView) => boolean, ms?: number): Promise<SaleView> {
  let last: SaleView | undefined;
  try {
    return await waitFor(
      what,
      async () => {
        last = await view();
        return test(last) ? last : undefined;
      },
      ms,
    );
  } catch (error) {
    throw new Error(`${String(error)}; the screen: ${JSON.stringify(last)}`, { cause: error });
  }
}
